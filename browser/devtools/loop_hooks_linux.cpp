/*
 * Holds the one table of functions through which the DevTools layer can reach a main loop; it
 * starts out with the shell's loop and can be replaced as a whole.
 */
#include "browser/devtools/loop_hooks.h"

#include "base/main_loop.h"
#include "base/x11/main_display.h"

namespace devtools {

namespace {
LoopHooks shellLoop() {
    LoopHooks hooks;
    hooks.watch = [](int fd, std::function<void(short)> handler) { watchDescriptor(fd, std::move(handler)); };
    hooks.unwatch = [](int fd) { unwatchDescriptor(fd); };
    hooks.startTimer = [](unsigned ms, std::function<void()> task) { return startTimer(ms, std::move(task)); };
    hooks.cancelTimer = [](std::uint64_t id) { cancelTimer(id); };
    hooks.post = [](std::function<void()> task) { postToMainThread(std::move(task)); };
    hooks.display = [] { return mainDisplay(); };
    hooks.observeX = [](std::function<void(const void*)> observer) {
        observeXEvents([observer = std::move(observer)](const XEvent& event) { observer(&event); });
    };
    return hooks;
}
} // namespace

// Built on the first call, so it does not depend on the order in which static objects are
// initialised.
LoopHooks& loopHooks() {
    static LoopHooks hooks = shellLoop();
    return hooks;
}

// Nothing is merged: a hook left empty in the argument is empty afterwards.
void setLoopHooks(LoopHooks hooks) { loopHooks() = std::move(hooks); }

} // namespace devtools
