// One poll() over the X connection, the watched descriptors (the browser's
// pipe), an eventfd that wakes the loop for posted tasks, and the next due
// timer. Everything but postToMainThread is main-thread only.
#include "base/main_loop.h"
#include "base/x11/main_display.h"
#include "shell/x11/x11_loop.h"

#include "shell/lifecycle.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    Clock::time_point due;
    std::chrono::milliseconds interval {0};  // 0: once
    std::function<void()> task;
};

// Only posted is shared between threads, and postedLock guards it; wakeFd is set once, when the
// state is created. Everything else is touched without a lock.
struct LoopState {
    Display* display = nullptr;
    bool quit = false;
    std::unordered_map<Window, XEventHandler> windowHandlers;
    std::vector<std::function<void(const XEvent&)>> observers;
    std::map<int, std::function<void(short)>> watches;
    std::map<std::uint64_t, Timer> timers;
    // Ids start at 1 and are not reused, so a caller can keep 0 for "no timer", as the splash
    // does.
    std::uint64_t nextTimerId = 1;

    std::mutex postedLock;
    std::deque<std::function<void()>> posted;
    int wakeFd = -1;
};

LoopState& loop() {
    // Never destroyed: another thread may still post while the process ends.
    static LoopState* state = [] {
        auto* created = new LoopState;
        // Non-blocking, so that the read in runPostedTasks returns at once when nobody has posted.
        // If eventfd fails, wakeFd is -1 and each use of it is skipped.
        created->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return created;
    }();
    return *state;
}

// Xlib's default handler ends the process on a protocol error, such as a request that names a
// window already destroyed. Returning from here lets the run go on.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The X server went away (or the connection broke): nothing of the windows
// can be released any more; the rest of the shutdown still runs.
int onConnectionLost(Display* display) {
    if (display == loop().display) endRunWithoutWindowing();
    return 0;  // another connection: Xlib ends the process as it always does
}

// Takes the whole queue under the lock but runs it outside, so a task may post again without
// deadlock; what it posts runs on the next turn.
void runPostedTasks(LoopState& state) {
    std::deque<std::function<void()>> tasks;
    {
        const std::lock_guard<std::mutex> hold(state.postedLock);
        tasks.swap(state.posted);
    }
    // Emptying the counter after the swap can swallow the wake of a task posted in between. That
    // task is not lost: pollTimeout finds it in the queue and returns 0.
    if (state.wakeFd >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(state.wakeFd, &count, sizeof count);
    }
    for (auto& task : tasks) task();
}

void dispatchXEvents(LoopState& state) {
    if (!state.display) return;
    while (!state.quit && XPending(state.display) > 0) {
        XEvent event;
        XNextEvent(state.display, &event);
        // A handler may remove itself or others: look it up afresh, and
        // call a copy.
        if (auto found = state.windowHandlers.find(event.xany.window); found != state.windowHandlers.end()) {
            XEventHandler handler = found->second;
            handler(event);
        }
        const auto observers = state.observers;
        for (const auto& observer : observers) observer(event);
    }
}

void runDueTimers(LoopState& state) {
    const Clock::time_point now = Clock::now();
    // The ids are collected first because a task may start or cancel timers, which changes the
    // map. Due timers run in the order they were started, not by due time.
    std::vector<std::uint64_t> due;
    for (const auto& [id, timer] : state.timers)
        if (timer.due <= now) due.push_back(id);
    for (const std::uint64_t id : due) {
        auto found = state.timers.find(id);
        if (found == state.timers.end()) continue;  // cancelled by an earlier task
        // A copy, since the task may cancel its own timer and so destroy the stored function while
        // it runs.
        std::function<void()> task = found->second.task;
        if (found->second.interval.count() == 0) {
            state.timers.erase(found);
        } else {
            // Keep the rhythm; after a stall start afresh rather than catch up.
            found->second.due += found->second.interval;
            // With a 30 ms interval and a due time of 100, running at 105 gives 130; running at
            // 200 also gives 130 first, which has passed, so it becomes 230.
            if (found->second.due <= now) found->second.due = now + found->second.interval;
        }
        task();
        if (state.quit) return;
    }
}

int pollTimeout(LoopState& state) {
    {
        const std::lock_guard<std::mutex> hold(state.postedLock);
        if (!state.posted.empty()) return 0;
    }
    // Events Xlib has already read no longer make the socket readable, so poll() would sleep on
    // them. The call also sends queued requests before the wait.
    if (state.display && XEventsQueued(state.display, QueuedAfterFlush) > 0) return 0;
    if (state.timers.empty()) return -1;
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [id, timer] : state.timers) next = std::min(next, timer.due);
    // Rounded up: 0.4 ms left becomes 1, where rounding down would give 0 and spin until the timer
    // is due.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    // An overdue timer gives a negative wait, raised to 0. One 90 s away wakes the loop after 60
    // s, finds nothing due and waits again.
    return static_cast<int>(std::clamp<long long>(wait, 0, 60000));
}

void pollOnce(LoopState& state) {
    std::vector<pollfd> fds;
    if (state.display) fds.push_back({ConnectionNumber(state.display), POLLIN, 0});
    if (state.wakeFd >= 0) fds.push_back({state.wakeFd, POLLIN, 0});
    // The entries before this index only end the wait; the next turn of runMainLoop serves them.
    const std::size_t firstWatch = fds.size();
    for (const auto& [fd, handler] : state.watches) fds.push_back({fd, POLLIN, 0});

    // Timeout and error, an interrupting signal included, both just return to the loop, which
    // works out a new timeout.
    if (::poll(fds.data(), fds.size(), pollTimeout(state)) <= 0) return;
    for (std::size_t i = firstWatch; i < fds.size() && !state.quit; ++i) {
        if (!fds[i].revents) continue;
        auto found = state.watches.find(fds[i].fd);
        if (found == state.watches.end()) continue;  // unwatched meanwhile
        auto handler = found->second;
        handler(fds[i].revents);
    }
}

} // namespace

bool openMainDisplay() {
    LoopState& state = loop();
    if (state.display) return true;
    XSetErrorHandler(ignoreXError);
    XSetIOErrorHandler(onConnectionLost);
    state.display = XOpenDisplay(nullptr);
    return state.display != nullptr;
}

void closeMainDisplay() {
    LoopState& state = loop();
    if (!state.display) return;
    XCloseDisplay(state.display);
    state.display = nullptr;
    state.windowHandlers.clear();
}

_XDisplay* mainDisplay() {
    return loop().display;
}

void setWindowEventHandler(Window window, XEventHandler handler) {
    loop().windowHandlers[window] = std::move(handler);
}

void removeWindowEventHandler(Window window) {
    loop().windowHandlers.erase(window);
}

void observeXEvents(std::function<void(const XEvent& event)> observer) {
    loop().observers.push_back(std::move(observer));
}

void postToMainThread(std::function<void()> task) {
    LoopState& state = loop();
    {
        const std::lock_guard<std::mutex> hold(state.postedLock);
        state.posted.push_back(std::move(task));
    }
    if (state.wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(state.wakeFd, &one, sizeof one);
    }
}

std::uint64_t startTimer(unsigned milliseconds, std::function<void()> task) {
    LoopState& state = loop();
    const std::uint64_t id = state.nextTimerId++;
    state.timers[id] = {Clock::now() + std::chrono::milliseconds(milliseconds), std::chrono::milliseconds(0),
                        std::move(task)};
    return id;
}

std::uint64_t startRepeatingTimer(unsigned milliseconds, std::function<void()> task) {
    LoopState& state = loop();
    const std::uint64_t id = state.nextTimerId++;
    // At least 1 ms, because an interval of 0 marks a timer that runs once.
    const auto interval = std::chrono::milliseconds(std::max(1u, milliseconds));
    state.timers[id] = {Clock::now() + interval, interval, std::move(task)};
    return id;
}

void cancelTimer(std::uint64_t id) {
    loop().timers.erase(id);
}

void watchDescriptor(int fd, std::function<void(short revents)> handler) {
    loop().watches[fd] = std::move(handler);
}

// Does not close the descriptor; that stays with the caller.
void unwatchDescriptor(int fd) {
    loop().watches.erase(fd);
}

// Needs no wake-up: it is called from code the loop itself runs, and the flag is checked before
// the next wait.
void quitMainLoop() {
    loop().quit = true;
}

void runMainLoop() {
    LoopState& state = loop();
    state.quit = false;
    while (!state.quit) {
        runPostedTasks(state);
        if (state.quit) break;
        dispatchXEvents(state);
        if (state.quit) break;
        runDueTimers(state);
        if (state.quit) break;
        pollOnce(state);
    }
    // Requests made in the last turn may still sit in Xlib's buffer, and no further turn would
    // send them.
    if (state.display) XFlush(state.display);
}
