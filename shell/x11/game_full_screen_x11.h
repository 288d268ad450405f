// Full screen under a window manager that keeps one full-screen window a
// workspace (i3, sway): a window that asks for full screen there takes the
// state from the game window, and the browser's own top-level window does so
// before the shell takes it into the game window. Once no managed window is
// full screen any more the game window asks for the state again; it does not
// take it back from another program's (or another copy's) window.
#pragma once

#include <X11/Xlib.h>

void keepGameWindowFullScreen(Display* display, Window game);
// The windowed placement (developer builds) leaves full screen for good.
void stopKeepingFullScreen();
