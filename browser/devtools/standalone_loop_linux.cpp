/*
 * Runs an event loop on one shared state: the installed hooks fill in watches, timers, tasks and
 * observers, and each turn polls once and then calls what is ready. A turn serves descriptors
 * first, then X events, posted tasks and due timers. Callbacks may call the hooks again, so each
 * is copied or moved out of the state before it runs. No lock guards the state, so hooks and turns
 * belong on one thread.
 */
#include "browser/devtools/standalone_loop.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>

#include <map>

#include <algorithm>
#include <cstdint>
#include <vector>
#include "browser/devtools/loop_hooks.h"

namespace devtools::standalone {

namespace {

struct State {
    std::map<int, std::pair<short, std::function<void(short)>>> watched;
    std::map<std::uint64_t, std::pair<std::uint64_t, std::function<void()>>> timers;
    std::vector<std::function<void()>> posted;
    std::vector<std::function<void(const void*)>> observers;
    std::uint64_t nextTimer = 1;
    Display* display = nullptr;
};

State& state() {
    static State s;
    return s;
}

std::uint64_t nowMs() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

void turn(int waitMs) {
    State& s = state();
    std::vector<pollfd> fds;
    for (const auto& [fd, watch] : s.watched) fds.push_back({fd, watch.first, 0});
    if (s.display) fds.push_back({ConnectionNumber(s.display), POLLIN, 0});
    // Posted tasks wake no descriptor, so poll must not sleep while some are queued.
    if (!s.posted.empty()) waitMs = 0;
    for (const auto& [id, timer] : s.timers) {
        const std::uint64_t now = nowMs();
        const int due = timer.first <= now ? 0 : static_cast<int>(timer.first - now);
        if (due < waitMs) waitMs = due;
    }
    // Xlib may already have read events into its own queue, where poll on the socket does not see
    // them.
    if (s.display && XPending(s.display)) waitMs = 0;
    ::poll(fds.data(), fds.size(), waitMs);
    for (const pollfd& p : fds) {
        if (!p.revents || (s.display && p.fd == ConnectionNumber(s.display))) continue;
        // Looked up again because an earlier handler of this turn may have unwatched the
        // descriptor.
        const auto found = s.watched.find(p.fd);
        if (found != s.watched.end()) {
            // A copy, so that a handler that unwatches its own descriptor does not destroy itself
            // while running.
            auto handler = found->second.second;
            handler(p.revents);
        }
    }
    while (s.display && XPending(s.display)) {
        XEvent event;
        XNextEvent(s.display, &event);
        for (auto& observer : std::vector<std::function<void(const void*)>>(s.observers)) observer(&event);
    }
    // Swapped out first: a task posted by one of these waits for the next turn, and the loop's
    // vector does not grow under it.
    std::vector<std::function<void()>> tasks;
    tasks.swap(s.posted);
    for (auto& task : tasks) task();
    const std::uint64_t now = nowMs();
    // Ids are gathered before any task runs, since tasks may add or cancel timers; one cancelled
    // meanwhile is skipped below.
    std::vector<std::uint64_t> due;
    for (const auto& [id, timer] : s.timers)
        if (timer.first <= now) due.push_back(id);
    for (const std::uint64_t id : due) {
        const auto found = s.timers.find(id);
        if (found == s.timers.end()) continue;
        auto task = std::move(found->second.second);
        s.timers.erase(found);
        task();
    }
}

} // namespace

void install(Display* display) {
    state().display = display;
    devtools::LoopHooks hooks;
    hooks.watch = [](int fd, std::function<void(short)> handler) {
        state().watched[fd] = {short(POLLIN), std::move(handler)};
    };
    // Shares the map with watch, keyed by descriptor: the later call replaces the earlier one.
    hooks.watchWritable = [](int fd, std::function<void(short)> handler) {
        state().watched[fd] = {short(POLLOUT), std::move(handler)};
    };
    hooks.unwatch = [](int fd) { state().watched.erase(fd); };
    hooks.startTimer = [](unsigned ms, std::function<void()> task) {
        const std::uint64_t id = state().nextTimer++;
        state().timers[id] = {nowMs() + ms, std::move(task)};
        return id;
    };
    hooks.cancelTimer = [](std::uint64_t id) { state().timers.erase(id); };
    hooks.post = [](std::function<void()> task) { state().posted.push_back(std::move(task)); };
    hooks.display = [] { return state().display; };
    hooks.observeX = [](std::function<void(const void*)> observer) { state().observers.push_back(std::move(observer)); };
    devtools::setLoopHooks(std::move(hooks));
}

bool runUntil(const std::function<bool()>& done, unsigned timeoutMs) {
    const std::uint64_t deadline = nowMs() + timeoutMs;
    while (!done()) {
        const std::uint64_t now = nowMs();
        if (now >= deadline) return false;
        // Capped at 50 ms so that done() is asked again even when nothing happens: with 120 ms
        // left the turn waits at most 50, with 30 left at most 30.
        turn(static_cast<int>(std::min<std::uint64_t>(deadline - now, 50)));
    }
    return true;
}

void runFor(unsigned milliseconds) {
    runUntil([] { return false; }, milliseconds);
}

} // namespace devtools::standalone
