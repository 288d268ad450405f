/*
 * Holds the one shared browser state and lets navigation meet readiness: requestNavigation()
 * leaves a pending mark when it comes first, and markBrowserReady() picks it up. Closing and
 * releasing work on the same state.
 */
#include "browser/browser_state.h"

#include "diagnostics/session_log.h"
#include "base/launch_settings.h"

BrowserState& browserState() {
    static BrowserState state;
    return state;
}

void requestNavigation() {
    BrowserState& state = browserState();
    if (state.navigated) return;
    if (state.webView && state.browserReady) {
        // Set before navigate(), so a further request returns at once.
        state.navigated = true;
        state.navigationPending = false;
        logLine(u"[PAGE] navigate");
        state.webView->navigate(launchSettings().startUrl);
        return;
    }
    state.navigationPending = true;
}

void markBrowserReady() {
    BrowserState& state = browserState();
    state.browserReady = true;
    // Developer mode opens the page without waiting for a request.
    if (launchSettings().developerMode || state.navigationPending) requestNavigation();
}

void closeBrowserThen(std::function<void()> done) {
    BrowserState& state = browserState();
    if (state.closing) return;
    state.closing = true;
    // The local reference keeps the controller alive through the call, even if done releases the
    // state's own.
    if (const ControllerRef controller = state.controller)
        controller->closeBrowser(std::move(done));
    else
        done();
}

void releaseBrowserReferences() {
    BrowserState& state = browserState();
    state.closing = false;
    ControllerRef controller = std::move(state.controller);
    state.controller = nullptr;
    controller.reset();
    ViewRef view = std::move(state.webView);
    state.webView = nullptr;
    view.reset();
    // A browser still starting holds no reference of ours, only its request.
    abandonEnvironmentRequests();
}
