// The X11 side of the main loop (base/main_loop.h), for the platform code of
// every folder: the shell's display connection and the events the loop takes
// from it.
#pragma once

#include <X11/Xlib.h>

#include <functional>

// The X connection of the shell's windows (nullptr before it is opened).
Display* mainDisplay();

// Sees every X event the loop takes from the connection, after the shell's
// own windows have handled theirs (the browser layer follows focus and its
// own window's life this way).
void observeXEvents(std::function<void(const XEvent& event)> observer);
