// The main thread's loop, as other subsystems reach it. On Linux it is one
// poll() over the X connection, watched descriptors (the browser pipe) and
// due timers, with a queue of posted tasks; the game window's destruction
// ends it. Everything registered here runs on the main thread. The X11 side
// (the connection, its events) is in base/x11/main_display.h.
#pragma once

#include <cstdint>
#include <functional>

// Runs task on the main thread from the loop. Safe from any thread.
void postToMainThread(std::function<void()> task);

// Calls task once after the given delay, from the loop. Returns an id for
// cancelTimer; main thread only.
std::uint64_t startTimer(unsigned milliseconds, std::function<void()> task);
void cancelTimer(std::uint64_t id);

#ifndef _WIN32
// Calls handler with poll()'s revents whenever fd is readable or hung up.
// Main thread only; a handler may unwatch its own descriptor.
void watchDescriptor(int fd, std::function<void(short revents)> handler);
void unwatchDescriptor(int fd);
#endif
