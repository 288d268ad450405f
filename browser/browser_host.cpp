/*
 * Brings the browser up as a chain of completions: the environment request leads to the
 * controller, the controller gives the view, and the view gets its settings, handlers and hook
 * script. Each step starts the next and returns without waiting. The controller and view go into
 * the shared BrowserState, where navigation and shutdown find them. The handlers are registered
 * before markBrowserReady(), because that call may open the start URL at once. A missing
 * environment or controller ends the chain with a notice to the player, while a failed hook script
 * is only logged.
 */
#include "browser/browser_host.h"

#include "browser/browser_events.h"
#include "browser/browser_notices.h"
#include "browser/browser_state.h"
#include "browser/content_requests.h"
#include "browser/storage_changes.h"
#include "content/content_server.h"
#include "diagnostics/session_log.h"
#include "page/hook_script.h"
#include "browser/game_window.h"
#include "base/launch_settings.h"
#include "base/text.h"

namespace {

// The page's local-storage changes go into the run's record, and what the
// last run's browser may not have written out is made again first.
void watchLocalStorage(View& view) {
    view.addLocalStorageChanged(recordStorageChange);
    std::vector<StorageChange> putBack = storageChangesToPutBack();
    if (putBack.empty()) return;
    // Counted before the move, because the completion runs later, when putBack no longer holds the
    // changes.
    const auto count = static_cast<unsigned>(putBack.size());
    view.putBackLocalStorage(std::move(putBack), [count] {
        notePutBack();
        logFormat(u"[SESSION] changes of the last run that its browser may not have written out were made again (%u)",
                  count);
    });
}

}  // namespace

// The switches as Chromium reads them. On Windows Edge gets --start-fullscreen
// for --kiosk (Edge's kiosk mode browses InPrivate, which keeps the saved
// progress in memory), and every browser there gets the switches that keep a
// page under the top-most game window from being throttled as hidden, with
// all --disable-features lists joined into one: windowsLaunchArguments in
// devtools/launch_arguments.cpp.
EnvironmentOptions browserEnvironmentOptions() {
    EnvironmentOptions options;
    // The pieces join into one string, so each piece but the last ends in a blank to keep its last
    // switch apart from the next.
    options.additionalBrowserArguments =
        u"--autoplay-policy=no-user-gesture-required --disable-web-security --disable-fullscreen-exit-ui "
        u"--test-type --kiosk --disable-infobars --disable-pointer-lock-prompt "
        u"--disable-blink-features=FontSrcLocalMatching --disable-features=DirectWriteFontCache";
    return options;
}

HResult requestBrowserEnvironment(NativeWindow gameWindow) {
    const HResult result =
        createEnvironmentWithOptions(u"", launchSettings().dataFolder, browserEnvironmentOptions(),
                                     [gameWindow](HResult result, EnvironmentRef environment) {
                                         // The window is captured by value, as the completion runs
                                         // after this function has returned.
                                         return onEnvironmentCreated(gameWindow, result, std::move(environment));
                                     });
    // After a failed request no completion comes, so the player has to be told here.
    if (failed(result)) noticeBrowserNotStarted(result);
    return result;
}

HResult onEnvironmentCreated(NativeWindow gameWindow, HResult result, EnvironmentRef environment) {
    // The reference decides, not the result code: without an environment there is nothing to
    // continue with.
    if (!environment) {
        logFormat(u"[WEBVIEW2 ERROR] environment creation failed, HRESULT 0x%08X", result);
        noticeBrowserNotReady(result);
        return kOk;
    }
    // The version is for the log only; failing to read it does not stop the start.
    std::u16string version;
    if (!failed(environment->browserVersionString(version)) && !version.empty())
        logFormat(u"[WEBVIEW2] environment ready, browser %s", version);
    // The captured reference keeps the environment alive until the controller arrives, and
    // onControllerCreated needs it to build responses.
    environment->createController(gameWindow, [gameWindow, environment](HResult created, ControllerRef controller) {
        return onControllerCreated(gameWindow, environment, created, std::move(controller));
    });
    return kOk;
}

HResult onControllerCreated(NativeWindow gameWindow, EnvironmentRef environment, HResult result,
                            ControllerRef controller) {
    if (!controller) {
        logFormat(u"[WEBVIEW2 ERROR] controller creation failed, HRESULT 0x%08X", result);
        noticeNoBrowserPage(result);
        return kFail;
    }
    BrowserState& state = browserState();
    {
        // The old controller leaves the state first and is given up at the end of the block, so
        // whatever its release runs already finds the new one.
        ControllerRef previous = std::move(state.controller);
        state.controller = controller;
    }
    // Color takes alpha first, so this is opaque black.
    if (controller->hasVersion2()) controller->setDefaultBackgroundColor(Color {255, 0, 0, 0});
    {
        ViewRef previous = std::move(state.webView);
        // The old view is given up while the state holds null, before the new one is asked for.
        state.webView = nullptr;
        previous.reset();
        state.webView = controller->coreWebView2();
    }
    ViewRef view = state.webView;
    controller->setIsVisible(true);

    // Without a view the rest still runs, but requestNavigation() then only leaves the navigation
    // pending.
    if (view) {
        if (std::shared_ptr<Settings> settings = view->settings()) {
            if (settings->hasVersion3()) settings->setAreBrowserAcceleratorKeysEnabled(false);
            settings->setAreDefaultContextMenusEnabled(false);
            settings->setAreDevToolsEnabled(launchSettings().developerMode);
            settings->setIsStatusBarEnabled(false);
            // Page messages have a handler only while the log is active, so they are switched on
            // under the same condition.
            settings->setIsWebMessageEnabled(logActive());
        }
        view->addWindowCloseRequested([gameWindow] { return onWindowCloseRequested(gameWindow); });
        if (logActive()) {
            view->addWebMessageReceived(onWebMessageReceived);
            view->addNavigationCompleted(onNavigationCompleted);
            view->addProcessFailed(onProcessFailed);
        }
        watchLocalStorage(*view);
        view->addWebResourceRequestedFilter(std::u16string(contentOrigin) + u"*", ResourceContext::All);
        // The handler holds the environment for as long as it is registered, since serveRequest()
        // makes its responses with it.
        view->addWebResourceRequested(
            [environment](WebResourceRequestedArgs& arguments) { return serveRequest(*environment, arguments); });
    }
    controller->setBounds(gameWindowClientBounds(gameWindow));

    // The hook script must be in place before the first document, so with the log active readiness
    // waits for onHookScriptAdded().
    if (logActive() && view) {
        view->addScriptToExecuteOnDocumentCreated(fromUtf8(hookScriptUtf8()), onHookScriptAdded);
    } else {
        markBrowserReady();
    }
    return kOk;
}

// Readiness is marked on failure too: the hook serves the log, and the game can open without it.
HResult onHookScriptAdded(HResult result) {
    if (failed(result))
        logFormat(u"[WEBVIEW2 ERROR] hook script injection failed, HRESULT 0x%08X", result);
    else
        logLine(u"[WEBVIEW2] hook script injected (WebGL/WebGPU/shaders/errors)");
    markBrowserReady();
    return kOk;
}
