// The shell's own side of the X connection (base/x11/main_display.h is what
// other folders see): opening it, which makes it one more descriptor of the
// main loop, and the per-window event handlers.
#pragma once

#include <X11/Xlib.h>

#include <functional>

// Opens the connection named by $DISPLAY and has the main loop watch it;
// false when there is none. X errors are never fatal afterwards: a failed
// request (a hot key another program holds, a window that went away) is
// ignored, as the window calls' results are. Losing the connection calls
// what onWindowSystemLost registered (shell/shell_platform.h).
bool openMainDisplay();
void closeMainDisplay();

// Events whose window is `window` go to handler (the hot key's KeyPress
// comes on the root window).
using XEventHandler = std::function<void(XEvent& event)>;
void setWindowEventHandler(Window window, XEventHandler handler);
void removeWindowEventHandler(Window window);
