// The X side of the DevTools layer's loop access (defined with the rest in
// browser/devtools/loop_access_linux.cpp): the shell's display connection
// and the events the loop takes from it.
#pragma once

#include <functional>

struct _XDisplay;

namespace devtools::loop {

// The shell's X connection; nullptr when there is none (headless).
_XDisplay* display();
// Registers one observer of every X event (void* is an XEvent*).
void observeXEvents(std::function<void(const void* event)> observer);

} // namespace devtools::loop
