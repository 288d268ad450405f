// A main loop of the layer's own, for driving it without the shell (tests
// and benchmarks): poll() over the watched descriptors, timers, posted tasks
// and, when given an X display, its events. Linux.
#pragma once

#include <functional>

struct _XDisplay;

namespace devtools::standalone {

// Makes this loop the layer's loop; display may be null (headless).
void install(_XDisplay* display = nullptr);
// Runs the loop until done() holds or timeoutMs passes; true when done.
bool runUntil(const std::function<bool()>& done, unsigned timeoutMs);
void runFor(unsigned milliseconds);

} // namespace devtools::standalone
