// A browser view and controller that do nothing but record what the shell
// asks of them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "browser/browser_platform.h"

// Stands in for the browser's view and controller: calls that ask for something visible are logged
// in call order, and the rest answer kOk. Handlers passed to the view are dropped, so no event
// ever comes from it. The controller hands out whatever view the test placed in it, null until
// then, and both run onDestroy from their destructors so that a test can see when they go.
class FakeView : public View {
public:
    std::vector<std::u16string> navigations;
    std::function<void()> onDestroy;

    ~FakeView() override {
        // The destructor's body runs before the members are destroyed, so the callback can still
        // read navigations.
        if (onDestroy) onDestroy();
    }
    std::shared_ptr<Settings> settings() override { return nullptr; }
    HResult navigate(std::u16string_view url) override {
        // Stored as a string of its own, since the view passed in need not outlive the call.
        navigations.emplace_back(url);
        return kOk;
    }
    HResult addScriptToExecuteOnDocumentCreated(std::u16string_view, ScriptAddedHandler) override { return kOk; }
    HResult addWebResourceRequestedFilter(std::u16string_view, ResourceContext) override { return kOk; }
    HResult addWebResourceRequested(ResourceRequestedHandler) override { return kOk; }
    HResult addWebMessageReceived(WebMessageHandler) override { return kOk; }
    HResult addNavigationCompleted(NavigationCompletedHandler) override { return kOk; }
    HResult addProcessFailed(ProcessFailedHandler) override { return kOk; }
    HResult addWindowCloseRequested(WindowCloseRequestedHandler) override { return kOk; }
};

class FakeController : public Controller {
public:
    std::shared_ptr<View> view;
    std::vector<Rect> bounds;
    std::vector<bool> visibility;
    std::function<void()> onDestroy;
    // The close requests' completions, held until the test runs them.
    std::vector<std::function<void()>> closes;

    ~FakeController() override {
        if (onDestroy) onDestroy();
    }
    bool hasVersion2() override { return true; }
    HResult setDefaultBackgroundColor(Color) override { return kOk; }
    std::shared_ptr<View> coreWebView2() override { return view; }
    HResult setIsVisible(bool visible) override {
        visibility.push_back(visible);
        return kOk;
    }
    HResult setBounds(Rect placed) override {
        bounds.push_back(placed);
        return kOk;
    }
    // Nothing is completed here: the caller sees a close still under way until the test calls the
    // stored function.
    void closeBrowser(std::function<void()> done) override { closes.push_back(std::move(done)); }
};
