// The shell's references to the browser and the navigation rendezvous: the
// start URL opens once, when both the browser is ready and the navigation
// was asked for, in whichever order they come. Main thread only.
#pragma once

#include "browser/browser_platform.h"

struct BrowserState {
    ControllerRef controller;
    ViewRef webView;
    bool browserReady = false;
    bool navigationPending = false;
    bool navigated = false;
    bool closing = false;
};

BrowserState& browserState();

void requestNavigation();
void markBrowserReady();
// The close command or the page's close: the browser is ended first (see
// Controller::closeBrowser) and then done runs, on the main thread; at once
// when there is no controller. A second request while one runs is dropped.
void closeBrowserThen(std::function<void()> done);
// Shutdown: each field is cleared before its reference is given up.
void releaseBrowserReferences();
