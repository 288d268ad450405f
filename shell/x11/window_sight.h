// Whether a top-level window is out of the player's sight as the window
// manager marks it: minimised (ICCCM's WM_STATE Iconic, EWMH's
// _NET_WM_STATE_HIDDEN) or not mapped at all.
#pragma once

#include <X11/Xlib.h>

bool windowOutOfSight(Display* display, Window window, bool mapped);
