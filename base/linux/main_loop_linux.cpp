// One poll() over the watched descriptors (the X connection, the browser's
// pipe, ...), an eventfd that wakes the loop for posted tasks, and the next
// due timer. A turn runs the posted tasks, then what buffered sources hold
// already, then the due timers, then waits and calls the ready descriptors'
// handlers.
#include "base/main_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    Clock::time_point due;
    std::chrono::milliseconds interval {0};  // 0: once
    std::function<void()> task;
};

struct Watch {
    short events = POLLIN;
    std::function<bool()> hasBuffered;  // empty: nothing read ahead
    std::function<void(short)> handler;
};

struct LoopState {
    bool quit = false;
    std::map<int, Watch> watches;
    std::map<std::uint64_t, Timer> timers;
    std::uint64_t nextTimerId = 1;

    std::mutex postedLock;
    std::deque<std::function<void()>> posted;
    int wakeFd = -1;
};

LoopState& loop() {
    // Never destroyed: another thread may still post while the process ends.
    static LoopState* state = [] {
        auto* created = new LoopState;
        created->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return created;
    }();
    return *state;
}

using StopWhen = const std::function<bool()>&;

void runPostedTasks(LoopState& state) {
    std::deque<std::function<void()>> tasks;
    {
        const std::lock_guard<std::mutex> hold(state.postedLock);
        tasks.swap(state.posted);
    }
    if (state.wakeFd >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(state.wakeFd, &count, sizeof count);
    }
    for (auto& task : tasks) task();
}

// A handler may remove itself or others: every call looks the watch up
// afresh and calls a copy.
void callWatch(LoopState& state, int fd, short revents) {
    const auto found = state.watches.find(fd);
    if (found == state.watches.end()) return;  // unwatched meanwhile
    const auto handler = found->second.handler;
    handler(revents);
}

std::vector<int> bufferedDescriptors(LoopState& state) {
    std::vector<int> fds;
    for (const auto& [fd, watch] : state.watches)
        if (watch.hasBuffered) fds.push_back(fd);
    return fds;
}

void runBufferedSources(LoopState& state, StopWhen stop) {
    for (const int fd : bufferedDescriptors(state)) {
        if (stop()) return;
        const auto found = state.watches.find(fd);
        if (found == state.watches.end() || !found->second.hasBuffered) continue;
        const auto hasBuffered = found->second.hasBuffered;
        if (hasBuffered()) callWatch(state, fd, POLLIN);
    }
}

void runDueTimers(LoopState& state, StopWhen stop) {
    const Clock::time_point now = Clock::now();
    std::vector<std::uint64_t> due;
    for (const auto& [id, timer] : state.timers)
        if (timer.due <= now) due.push_back(id);
    for (const std::uint64_t id : due) {
        auto found = state.timers.find(id);
        if (found == state.timers.end()) continue;  // cancelled by an earlier task
        std::function<void()> task = found->second.task;
        if (found->second.interval.count() == 0) {
            state.timers.erase(found);
        } else {
            // Keep the rhythm; after a stall start afresh rather than catch up.
            found->second.due += found->second.interval;
            if (found->second.due <= now) found->second.due = now + found->second.interval;
        }
        task();
        if (stop()) return;
    }
}

// How long poll() may wait: not at all with work in hand, else until the
// next timer or the caller's deadline. Every buffered source is asked, since
// asking is also where it sends what it has queued (Xlib flushes).
int pollTimeout(LoopState& state, std::optional<Clock::time_point> deadline) {
    bool workInHand = false;
    for (const int fd : bufferedDescriptors(state)) {
        const auto found = state.watches.find(fd);
        if (found != state.watches.end() && found->second.hasBuffered()) workInHand = true;
    }
    {
        const std::lock_guard<std::mutex> hold(state.postedLock);
        if (!state.posted.empty()) workInHand = true;
    }
    if (workInHand) return 0;
    Clock::time_point next = deadline.value_or(Clock::time_point::max());
    for (const auto& [id, timer] : state.timers) next = std::min(next, timer.due);
    if (next == Clock::time_point::max()) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, 60000));
}

void pollOnce(LoopState& state, std::optional<Clock::time_point> deadline, StopWhen stop) {
    std::vector<pollfd> fds;
    if (state.wakeFd >= 0) fds.push_back({state.wakeFd, POLLIN, 0});
    const std::size_t firstWatch = fds.size();
    for (const auto& [fd, watch] : state.watches) fds.push_back({fd, watch.events, 0});

    if (::poll(fds.data(), fds.size(), pollTimeout(state, deadline)) <= 0) return;
    for (std::size_t i = firstWatch; i < fds.size() && !stop(); ++i)
        if (fds[i].revents) callWatch(state, fds[i].fd, fds[i].revents);
}

void turn(LoopState& state, std::optional<Clock::time_point> deadline, StopWhen stop) {
    runPostedTasks(state);
    if (stop()) return;
    runBufferedSources(state, stop);
    if (stop()) return;
    runDueTimers(state, stop);
    if (stop()) return;
    pollOnce(state, deadline, stop);
}

void addWatch(int fd, Watch watch) {
    loop().watches[fd] = std::move(watch);
}

}  // namespace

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
    const auto interval = std::chrono::milliseconds(std::max(1u, milliseconds));
    state.timers[id] = {Clock::now() + interval, interval, std::move(task)};
    return id;
}

void cancelTimer(std::uint64_t id) {
    loop().timers.erase(id);
}

void watchDescriptor(int fd, std::function<void(short revents)> handler) {
    addWatch(fd, {POLLIN, {}, std::move(handler)});
}

void watchBufferedDescriptor(int fd, std::function<bool()> hasBuffered, std::function<void(short revents)> handler) {
    addWatch(fd, {POLLIN, std::move(hasBuffered), std::move(handler)});
}

void watchWritable(int fd, std::function<void(short revents)> handler) {
    addWatch(fd, {POLLOUT, {}, std::move(handler)});
}

void unwatchDescriptor(int fd) {
    loop().watches.erase(fd);
}

void quitMainLoop() {
    loop().quit = true;
}

void runMainLoop() {
    LoopState& state = loop();
    state.quit = false;
    const std::function<bool()> quitting = [&state] { return state.quit; };
    while (!state.quit) turn(state, std::nullopt, quitting);
}

bool runUntil(const std::function<bool()>& done, unsigned timeoutMs) {
    LoopState& state = loop();
    state.quit = false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::function<bool()> stop = [&] { return state.quit || done(); };
    while (!stop() && Clock::now() < deadline) turn(state, deadline, stop);
    return done();
}
