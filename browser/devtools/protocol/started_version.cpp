/*
 * Passes a version string from the code that starts a browser to threads waiting for it, through
 * one slot guarded by a mutex. Each note changes the slot under the lock and wakes the waiters,
 * which then test their condition again.
 */
#include "browser/devtools/protocol/started_version.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace devtools {

namespace {

struct StartedVersion {
    std::mutex lock;
    std::condition_variable changed;
    bool anyStart = false;
    int starting = 0;
    std::string version;
};

// Never destroyed: a report worker left running at exit may still wait on it.
StartedVersion& slot() {
    static StartedVersion* held = new StartedVersion;
    return *held;
}

}  // namespace

void noteBrowserStarting() {
    StartedVersion& state = slot();
    const std::lock_guard<std::mutex> hold(state.lock);
    state.anyStart = true;
    ++state.starting;
    state.changed.notify_all();
}

void noteBrowserStarted(const std::string& version) {
    StartedVersion& state = slot();
    const std::lock_guard<std::mutex> hold(state.lock);
    if (state.starting > 0) --state.starting;
    // A failed start leaves the version of an earlier one in place.
    if (!version.empty()) state.version = version;
    state.changed.notify_all();
}

std::string startedBrowserVersion(unsigned startWaitMs, unsigned answerWaitMs) {
    StartedVersion& state = slot();
    std::unique_lock<std::mutex> hold(state.lock);
    if (!state.changed.wait_for(hold, std::chrono::milliseconds(startWaitMs), [&] { return state.anyStart; }))
        return {};
    // A version already known ends this wait at once, even while another start is under way.
    state.changed.wait_for(hold, std::chrono::milliseconds(answerWaitMs),
                           [&] { return state.starting == 0 || !state.version.empty(); });
    return state.version;
}

}  // namespace devtools
