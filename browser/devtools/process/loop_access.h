// How the DevTools layer reaches the main loop: every timer and watch of
// the layer goes through these few functions, defined in one file
// (loop_access_linux.cpp, over base/main_loop.h), so the loop behind them
// changes in one place.
#pragma once

#include <cstdint>
#include <functional>

namespace devtools::loop {

std::uint64_t startTimer(unsigned milliseconds, std::function<void()> task);
void cancelTimer(std::uint64_t id);
// Runs task on a later turn of the loop, before it waits again.
void post(std::function<void()> task);

#ifndef _WIN32
// Calls handler whenever fd is readable or hung up; unwatch ends it.
void watchReadable(int fd, std::function<void()> handler);
// Calls handler whenever fd can take bytes (or has failed); unwatch ends it.
// One watch per descriptor.
void watchWritable(int fd, std::function<void()> handler);
void unwatch(int fd);
#endif

}  // namespace devtools::loop
