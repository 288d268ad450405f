// The DevTools layer's timers and posted tasks on the Win32 main loop. The
// Windows pieces need no descriptor watches: the pipe's threads post to
// the loop.
#include "browser/devtools/loop_access.h"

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
