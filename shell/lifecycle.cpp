#include "shell/lifecycle.h"

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "browser/browser_host.h"
#include "browser/browser_notices.h"
#include "browser/browser_state.h"
#include "browser/storage_changes.h"
#include "diagnostics/session_log.h"
#include "diagnostics/system_report.h"
#include "page/page_messages.h"
#include "shell/command_line.h"
#include "base/os.h"
#include "shell/progress_store.h"
#include "shell/shell_platform.h"

namespace {

// The report worker's thread and whether it has finished. The completion
// flag is shared with the thread, so a detached worker never touches freed
// memory.
struct ReportThread {
    struct Completion {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
    };
    std::thread thread;
    std::shared_ptr<Completion> completion;
};

ReportThread startReportThread(const std::function<void()>& worker) {
    ReportThread report;
    report.completion = std::make_shared<ReportThread::Completion>();
    try {
        report.thread = std::thread([worker, completion = report.completion] {
            worker();
            const std::lock_guard<std::mutex> hold(completion->lock);
            completion->done = true;
            completion->finished.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread, no report, nothing to wait for.
        report.completion.reset();
    }
    return report;
}

// A worker still busy after the bound is left running; the log drops its
// late entry once it has been closed.
void awaitReportThread(ReportThread& report) {
    if (!report.thread.joinable()) return;
    bool done = false;
    {
        std::unique_lock<std::mutex> hold(report.completion->lock);
        done = report.completion->finished.wait_for(hold, std::chrono::milliseconds(kReportWaitMilliseconds),
                                                    [&] { return report.completion->done; });
    }
    if (done)
        report.thread.join();
    else
        report.thread.detach();
    report.completion.reset();
}

// The run's report thread, for the shutdown of a run whose window system
// went away under it.
ReportThread& reportThread() {
    static ReportThread report;
    return report;
}

// Steps after the windows: the report worker, the saved progress, the end
// line, the lock, the pause and the data folder. The pause lets the
// browser's processes let go of the folder; it counts from pauseFrom (when
// the browser was told to close), so the wait for its end that the saved
// progress needs is part of it.
void finishShutdown(std::uint64_t pauseFrom) {
    awaitReportThread(reportThread());
    saveProgress(launchSettings().dataFolder);
    if (logActive()) {
        const double duration = static_cast<double>(tickCount64() - sessionStartTick()) / 1000.0;
        logEndLine(formatBounded(kLogMessageChars, u"[SESSION] end. Duration %.1f s, unique shaders saved: %u",
                                 duration, shaderStore().uniqueCount()));
        closeLog();
    }
    retireLogLock();
    const std::uint64_t paused = tickCount64() - pauseFrom;
    if (paused < kDataFolderPauseMilliseconds)
        sleepMilliseconds(kDataFolderPauseMilliseconds - static_cast<unsigned>(paused));
    const std::u16string& dataFolder = launchSettings().dataFolder;
    removeBrowserTemporaryFiles(dataFolder);
    if (!dataFolder.empty() && pathExists(dataFolder)) removeTree(dataFolder);
    releaseDataFolder();
}

void writeSessionHeader() {
    const LocalTime now = localTime();
    logFormat(u"[SESSION] start %04u-%02u-%02u %02u:%02u:%02u", now.year, now.month, now.day, now.hour, now.minute,
              now.second);
    logFormat(u"[SESSION] exe: %s (%d-bit process)", executablePath(), static_cast<int>(sizeof(void*) * 8));
    logFormat(u"[SESSION] developer mode: %s; log: %s", launchSettings().developerMode ? u"ON" : u"off", logFilePath());
}

// The run ends from inside the loop, which may not turn again: the window
// system went away under it (the X server ended, a logout), or the user's
// session is ending (Windows' WM_ENDSESSION, after which the process may be
// ended at any moment). The windows are left as they are, but the browser
// is told to close over its pipe as at a normal end, so that it writes its
// storage out and the progress is saved; the browser's processes may have
// been ended already, so the run's storage changes are kept with it. The
// rest of the shutdown runs from here and the process ends with 0.
[[noreturn]] void endRunFromTheLoop(const char16_t* why) {
    logLine(why);
    noteSessionEnding();
    releaseBrowserReferences();
    finishShutdown(tickCount64());
    std::_Exit(0);
}

}  // namespace

int runShell() {
    return runShellWith(reportWorker);
}

int runShellWith(const std::function<void()>& worker) {
    readCommandLine();
    openLog();
    if (logActive()) {
        installCrashFilter();
        writeSessionHeader();
        reportThread() = startReportThread(worker);
    }
    reportRefusedStartDocument();
    startGraphics();
    std::u16string dataFolderProblem;
    launchSettings().dataFolder = computeDataFolder(&dataFolderProblem);

    // Without a game window no destruction would ever end the loop (no X
    // display, for one): the run then goes straight to the normal shutdown,
    // which still removes the data folder and exits with 0.
    onWindowSystemLost([] { endRunFromTheLoop(u"[SESSION ERROR] the connection to the window system was lost"); });
    onSessionEnd([] { endRunFromTheLoop(u"[SESSION] the session is ending"); });
    const bool classesRegistered = registerWindowClasses();
    const NativeWindow gameWindow = classesRegistered ? createGameWindow() : 0;
    if (gameWindow) {
        if (!launchSettings().developerMode) createSplashWindow(gameWindow);
        if (launchSettings().dataFolder.empty()) {
            // Without a private data folder the browser would run on the
            // player's own profile: the run goes on as one without a browser.
            logFormat(u"[SESSION ERROR] no data folder for the browser (%s): the browser is not started",
                      dataFolderProblem);
            noticeNoDataFolder(dataFolderProblem);
        } else {
            restoreProgress(launchSettings().dataFolder);
            // The request builds its own options and holds the game window; it
            // does not wait for the browser.
            const HResult result = requestBrowserEnvironment(gameWindow);
            if (failed(result))
                logFormat(u"[WEBVIEW2 ERROR] CreateCoreWebView2EnvironmentWithOptions failed, HRESULT 0x%08X "
                          u"(WebView2 Runtime not installed?)",
                          result);
        }
        runMessageLoop();
    } else {
        logLine(u"[SESSION ERROR] the game window could not be created");
    }

    releaseBrowserReferences();
    const std::uint64_t browserReleased = tickCount64();
    stopGraphics();
    closeWindowing();
    finishShutdown(browserReleased);
    // The environment options were the request's own and are gone already.
    return 0;
}
