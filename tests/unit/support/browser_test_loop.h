// A main loop of the tests' own for driving the browser layer without the
// shell: poll() over the watched descriptors, timers, posted tasks and, when
// an X display is open, its events. Installs itself as the layer's loop.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct _XDisplay;

namespace testloop {

// Installs the loop into the DevTools layer (idempotent); display may be null.
void install(_XDisplay* display = nullptr);
// Runs the loop until done() holds or timeoutMs passes; true when done.
bool runUntil(const std::function<bool()>& done, unsigned timeoutMs);
// Runs the loop for a while.
void runFor(unsigned milliseconds);

} // namespace testloop
