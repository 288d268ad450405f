#include "diagnostics/system_report.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "diagnostics/report_builder.h"
#include "diagnostics/report_facts.h"
#include "diagnostics/session_log.h"

namespace {

struct WorkerState {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

// Shared with the thread, so a worker that outlives the wait still has it.
std::shared_ptr<WorkerState> runningWorker;

}  // namespace

std::u16string buildReport() {
    ReportFacts facts = gatherSystemFacts();
    facts.runtime = gatherRuntimeFacts();
    return buildReportText(facts);
}

void reportWorker() {
    logLine(buildReport());
}

void startReportWorker() {
    if (!logActive() || runningWorker) return;
    auto state = std::make_shared<WorkerState>();
    runningWorker = state;
    std::thread([state] {
        reportWorker();
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->finished.notify_all();
    }).detach();
}

bool waitForReportWorker(unsigned milliseconds) {
    if (!runningWorker) return true;
    std::unique_lock lock(runningWorker->mutex);
    return runningWorker->finished.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                            [&] { return runningWorker->done; });
}
