// The main thread's loop: posted tasks, timers and (POSIX) watched
// descriptors, one implementation per platform (main_loop_linux.cpp: one
// poll(); main_loop_win32.cpp: the thread's message queue). The program runs
// it until the game window's destruction quits it; tests and benchmarks run
// the same loop until a condition holds. Everything but postToMainThread is
// main-thread only. The window system's side (X11: the connection, its
// events) is in base/x11/main_display.h.
#pragma once

#include <cstdint>
#include <functional>

// Runs task on the main thread from the loop. Safe from any thread.
void postToMainThread(std::function<void()> task);

// Calls task once after the given delay, from the loop. Returns an id for
// cancelTimer.
std::uint64_t startTimer(unsigned milliseconds, std::function<void()> task);
// Calls task every interval until cancelTimer; after a stall it starts
// afresh rather than catching up.
std::uint64_t startRepeatingTimer(unsigned milliseconds, std::function<void()> task);
void cancelTimer(std::uint64_t id);

// Runs until quitMainLoop has been called; what is due when it is called
// still finishes its turn.
void runMainLoop();
void quitMainLoop();

// Runs the loop until done() holds, timeoutMs has passed or quitMainLoop is
// called; true when done() held.
bool runUntil(const std::function<bool()>& done, unsigned timeoutMs);

#ifndef _WIN32
// Calls handler with poll()'s revents whenever fd is readable or hung up.
// A handler may unwatch its own descriptor.
void watchDescriptor(int fd, std::function<void(short revents)> handler);
// The same for a descriptor whose reader buffers ahead (a client library
// that reads more than one message per read): before the loop waits it asks
// hasBuffered(), and when that holds it does not wait and calls handler as
// if fd were readable.
void watchBufferedDescriptor(int fd, std::function<bool()> hasBuffered, std::function<void(short revents)> handler);
// The same for a descriptor to write to: handler runs whenever fd can take
// more bytes (or has failed). unwatchDescriptor ends any kind of watch.
void watchWritable(int fd, std::function<void(short revents)> handler);
void unwatchDescriptor(int fd);
#endif
