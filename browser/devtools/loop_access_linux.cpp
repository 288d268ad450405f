#include "browser/devtools/loop_access.h"

#include "browser/devtools/loop_hooks.h"
#include "browser/x11/loop_display.h"

namespace devtools::loop {

std::uint64_t startTimer(unsigned milliseconds, std::function<void()> task) {
    return loopHooks().startTimer(milliseconds, std::move(task));
}

void cancelTimer(std::uint64_t id) { loopHooks().cancelTimer(id); }

void post(std::function<void()> task) { loopHooks().post(std::move(task)); }

void watchReadable(int fd, std::function<void()> handler) {
    loopHooks().watch(fd, [handler = std::move(handler)](short) { handler(); });
}

void watchWritable(int fd, std::function<void()> handler) {
    loopHooks().watchWritable(fd, [handler = std::move(handler)](short) { handler(); });
}

void unwatch(int fd) { loopHooks().unwatch(fd); }

_XDisplay* display() { return loopHooks().display ? loopHooks().display() : nullptr; }

void observeXEvents(std::function<void(const void* event)> observer) {
    if (loopHooks().observeX) loopHooks().observeX(std::move(observer));
}

} // namespace devtools::loop
