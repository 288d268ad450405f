// The shell's own side of the X11 main loop (shell/main_loop.h is what other
// subsystems see): the display connection, per-window event handlers, a
// repeating timer and the quit flag.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>

// Opens the connection named by $DISPLAY; false when there is none. X errors
// are never fatal afterwards: a failed request (a hot key another program
// holds, a window that went away) is ignored, as the window calls' results
// are.
bool openMainDisplay();
void closeMainDisplay();

// Events whose window is `window` go to handler (the hot key's KeyPress
// comes on the root window).
using XEventHandler = std::function<void(XEvent& event)>;
void setWindowEventHandler(Window window, XEventHandler handler);
void removeWindowEventHandler(Window window);

// Calls task every interval until cancelTimer.
std::uint64_t startRepeatingTimer(unsigned milliseconds, std::function<void()> task);

// Runs until quitMainLoop has been called; what is due when it is called
// still finishes its turn.
void runMainLoop();
void quitMainLoop();
