// Keeps the game window above other clients' top-level windows while no
// window manager runs.
#pragma once

#include <X11/Xlib.h>

// Starts watching the root for windows mapped or restacked over the game.
void keepGameWindowOnTop(Display* display);
