// The DevTools layer's timers and posted tasks on the program's main loop.
// The descriptor watches are Linux's own (loop_access_linux.cpp): on Windows
// the pipe's threads post to the loop.
#include "browser/devtools/process/loop_access.h"

#include "base/main_loop.h"

namespace devtools::loop {

std::uint64_t startTimer(unsigned milliseconds, std::function<void()> task) {
    return ::startTimer(milliseconds, std::move(task));
}

void cancelTimer(std::uint64_t id) {
    ::cancelTimer(id);
}

void post(std::function<void()> task) {
    postToMainThread(std::move(task));
}

}  // namespace devtools::loop
