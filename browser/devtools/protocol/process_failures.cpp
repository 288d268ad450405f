// Process-failed events: the browser process exiting or its pipe closing,
// a renderer crashing (Inspector.targetCrashed), and the helpers whose end
// DevTools does not tell (the GPU process and the lasting utility
// processes), watched through the child-process list.
#include "browser/devtools/protocol/browser_link.h"
#include "browser/devtools/process/child_processes.h"
#include "browser/devtools/protocol/interface_objects.h"
#include "browser/devtools/process/loop_access.h"
#include "base/text.h"

namespace devtools {

namespace {

// Process-failed reasons of the event's second interface version.
constexpr int kReasonUnexpected = 0, kReasonTerminated = 2, kReasonCrashed = 3;
constexpr int kKindBrowserExited = 0, kKindRenderExited = 1, kKindFrameRenderExited = 3, kKindUtilityExited = 4,
              kKindGpuExited = 6;
constexpr unsigned kHelperWatchMs = 500;

// The helpers whose end DevTools does not tell: the GPU process, and the
// utility processes that serve the browser for its whole life (others, such
// as decoders, end by themselves when their work is done).
int helperKind(const ChildProcess& child) {
    if (child.type == "gpu-process") return kKindGpuExited;
    if (child.type != "utility") return -1;
    static const char* const lasting[] = {"network.mojom.NetworkService", "storage.mojom.StorageService",
                                          "audio.mojom.AudioService", "video_capture.mojom.VideoCaptureService"};
    for (const char* service : lasting)
        if (child.subType == service) return kKindUtilityExited;
    return -1;
}

class FailureArgs : public ProcessFailedArgs {
public:
    FailureArgs(int kind, std::optional<ProcessFailedDetails> details) : kind_(kind), details_(std::move(details)) {}
    int processFailedKind() override { return kind_; }
    std::optional<ProcessFailedDetails> details() override { return details_; }

private:
    int kind_;
    std::optional<ProcessFailedDetails> details_;
};

}  // namespace

// The browser's helpers are looked at twice a second: one that was there
// and is gone while the browser itself still runs has failed (the browser
// starts a new GPU process, which is watched in turn).
void BrowserLink::watchHelpers() {
    if (gone_) return;
    if (processRunning(process_->pid())) {
        std::map<int, int> now;
        for (const ChildProcess& child : descendantProcesses(process_->pid()))
            if (const int kind = helperKind(child); kind >= 0) now[child.pid] = kind;
        std::vector<int> ended;
        for (const auto& [pid, kind] : helpers_)
            if (!now.count(pid) && !processRunning(pid)) ended.push_back(kind);
        helpers_ = std::move(now);
        // Measured again after the scan: a browser that died meanwhile took them along.
        if (!ended.empty() && processRunning(process_->pid()))
            if (auto target = view())
                for (const int kind : ended) {
                    FailureArgs args(kind, std::nullopt);
                    target->processFailed.raise(args);
                }
    }
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    loop::startTimer(kHelperWatchMs, [weak] {
        if (auto self = weak.lock()) self->watchHelpers();
    });
}

void BrowserLink::onBrowserGone() {
    if (gone_ && !reading_) return;
    gone_ = true;
    if (reading_) {
        reader_->stop();
        reading_ = false;
    }
    const bool pipeBroken = connection_.broken();
    const bool answered = !pendingEnvironment_;
    noteBrowserEnd(false);
    // A browser that writes what is no DevTools message is no browser to keep.
    if (pipeBroken) process_->kill();
    ProcessExit exit = process_->waitForExit(pipeBroken ? 2000 : 500);
    if (!exit.exited) {
        process_->kill();
        exit = process_->waitForExit(2000);
    }
    // Known before the commands still waiting fail the request.
    if (!answered) endedCleanlyBeforeAnswer_ = !pipeBroken && exit.exited && !exit.signaled && exit.code == 0;
    connection_.closeAll();
    process_->closePipe();
    if (pendingEnvironment_) {
        finishEnvironment(kFail);
        return;
    }
    if (exitReported_) return;
    exitReported_ = true;
    auto target = view();
    if (!target) return;
    ProcessFailedDetails details;
    details.reason = exit.signaled ? (exit.terminated ? kReasonTerminated : kReasonCrashed) : kReasonUnexpected;
    details.exitCode = exit.reportedCode;
    const std::string how = exit.description.empty() ? "exit status " + std::to_string(exit.code) : exit.description;
    details.description = fromUtf8("browser process " + std::to_string(process_->pid()) + ", " + how);
    FailureArgs args(kKindBrowserExited, details);
    target->processFailed.raise(args);
}

void BrowserLink::onTargetCrashed(const Value&, const std::string& session) {
    // Every session on the crashed target hears it: only ours count.
    if (session != page_.session && !page_.frameSessions.count(session)) return;
    auto target = view();
    if (!target) return;
    // DevTools tells no exit code or reason for a renderer: the event
    // comes without the second interface version.
    FailureArgs args(session == page_.session ? kKindRenderExited : kKindFrameRenderExited, std::nullopt);
    target->processFailed.raise(args);
    if (session == page_.session) reloadAfterCrash();
}

}  // namespace devtools
