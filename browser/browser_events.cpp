/*
 * Turns browser events into actions of the shell: a close request destroys the game window, page
 * messages go on to the page message handler, and navigation results and process failures go to
 * the session log. The handlers share no state and can run in any order. Each returns kOk even
 * when it drops its event, so the caller never learns of a refusal.
 */
#include "browser/browser_events.h"

#include "browser/browser_notices.h"
#include "diagnostics/session_log.h"
#include "page/page_messages.h"
#include "browser/game_window.h"
#include "base/launch_settings.h"
#include "base/text.h"

namespace {

// The position is the process-failed kind, so the order must not change: 0 is the browser process,
// 6 the GPU process.
constexpr std::u16string_view kProcessFailedKindTexts[] = {
    u"BROWSER process exited",
    u"RENDER process exited",
    u"RENDER process unresponsive",
    u"FRAME render process exited",
    u"UTILITY process exited",
    u"SANDBOX helper exited",
    u"GPU PROCESS EXITED (video driver problem?)",
    u"PPAPI plugin exited",
    u"PPAPI broker exited",
    u"unknown process exited",
};

}  // namespace

std::u16string_view processFailedKindText(int kind) {
    // The cast turns a negative kind into a huge index, so one comparison covers both ends: -1 and
    // 10 both give "process failed".
    const unsigned index = static_cast<unsigned>(kind);
    return index < std::size(kProcessFailedKindTexts) ? kProcessFailedKindTexts[index] : u"process failed";
}

HResult onWindowCloseRequested(NativeWindow gameWindow) {
    destroyGameWindow(gameWindow);
    return kOk;
}

HResult onWebMessageReceived(WebMessageReceivedArgs& arguments) {
    // Page messages write files (shaders) and log lines: only documents of
    // the content origin may send them, never a frame from elsewhere.
    if (!startsWithIgnoreCase(arguments.source(), contentOrigin)) return kOk;
    std::u16string text;
    if (failed(arguments.tryGetWebMessageAsString(text)) || text.empty()) return kOk;
    handlePageMessage(text);
    return kOk;
}

HResult onNavigationCompleted(NavigationCompletedArgs& arguments) {
    const bool success = arguments.isSuccess();
    const int status = arguments.webErrorStatus();
    if (success)
        logLine(u"[PAGE] navigation completed");
    else
        logFormat(u"[PAGE ERROR] navigation FAILED (WebErrorStatus %d)", status);
    return kOk;
}

HResult onProcessFailed(ProcessFailedArgs& arguments) {
    const int kind = arguments.processFailedKind();
    std::u16string detail;
    // Without details the text stays empty and the entry ends in "(kind 6)". With them it starts
    // with a comma to continue that bracket: "(kind 6, reason 1, exit code 0x00000005)".
    if (const std::optional<ProcessFailedDetails> details = arguments.details()) {
        detail = formatBounded(256, u", reason %d, exit code 0x%08X", details->reason, details->exitCode);
        if (details->description) detail += u", " + *details->description;
    }
    logFormat(u"[WEBVIEW2 ERROR] %s (kind %d%s)", processFailedKindText(kind), kind, detail);
    // Only the loss of the browser process itself raises the notice. substr(2) drops the leading
    // ", " that the log entry needed.
    if (kind == 0) noticeBrowserExited(detail.size() > 2 ? detail.substr(2) : u"no details");
    return kOk;
}
