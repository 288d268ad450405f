// How the DevTools layer reaches the main loop: by default the shell's own
// (shell/main_loop.h); tests that drive the layer without the shell install
// a loop of their own.
#pragma once

#include <cstdint>
#include <functional>

struct _XDisplay;

namespace devtools {

struct LoopHooks {
    std::function<void(int fd, std::function<void(short revents)>)> watch;
    // Like watch, for a descriptor to write to (runs while it can take bytes).
    std::function<void(int fd, std::function<void(short revents)>)> watchWritable;
    std::function<void(int fd)> unwatch;
    std::function<std::uint64_t(unsigned ms, std::function<void()>)> startTimer;
    std::function<void(std::uint64_t id)> cancelTimer;
    std::function<void(std::function<void()>)> post;
    std::function<_XDisplay*()> display;
    // Registers one observer of every X event (void* is an XEvent*).
    std::function<void(std::function<void(const void* event)>)> observeX;
};

LoopHooks& loopHooks();
void setLoopHooks(LoopHooks hooks);

} // namespace devtools
