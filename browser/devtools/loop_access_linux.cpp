/*
 * Forwards the DevTools layer's timers, posted tasks and descriptor watches to the main loop,
 * keeping no state of its own.
 */
#include "browser/devtools/loop_access.h"

#include "base/main_loop.h"

namespace devtools::loop {

std::uint64_t startTimer(unsigned milliseconds, std::function<void()> task) {
    // Without the leading :: this would call itself.
    return ::startTimer(milliseconds, std::move(task));
}

void cancelTimer(std::uint64_t id) {
    ::cancelTimer(id);
}

void post(std::function<void()> task) {
    postToMainThread(std::move(task));
}

void watchReadable(int fd, std::function<void()> handler) {
    // The event bits are dropped: handler learns from its own read what woke it.
    watchDescriptor(fd, [handler = std::move(handler)](short) { handler(); });
}

void watchWritable(int fd, std::function<void()> handler) {
    ::watchWritable(fd, [handler = std::move(handler)](short) { handler(); });
}

void unwatch(int fd) {
    unwatchDescriptor(fd);
}

}  // namespace devtools::loop
