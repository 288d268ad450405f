/*
 * Carries the platform's browser interfaces over to one shared BrowserLink, which talks to the
 * browser. The environment made by makeEnvironment asks the link for a page; when that succeeds it
 * builds the view, attaches it to the link and hands out a controller holding both. Work that
 * needs the browser is started here and its outcome comes later through a completion or an event,
 * so kOk often means only that the call was taken. Settings live in the link, while event handlers
 * and request patterns live in the view.
 */
#include "browser/devtools/protocol/interface_objects.h"

#include "browser/devtools/protocol/browser_link.h"
#include "browser/devtools/protocol/fetch_interception.h"
#include "base/text.h"

namespace devtools {

namespace {

class DevToolsSettings : public Settings {
public:
    explicit DevToolsSettings(std::shared_ptr<BrowserLink> link) : link_(std::move(link)) {}
    HResult setAreDefaultContextMenusEnabled(bool enabled) override {
        return apply(link_->settings.contextMenus, enabled);
    }
    HResult setAreDevToolsEnabled(bool enabled) override { return apply(link_->settings.devTools, enabled); }
    // Chromium offers no control for its link-hover status bubble; the value
    // is kept, and the game shows no links.
    HResult setIsStatusBarEnabled(bool enabled) override { return apply(link_->settings.statusBar, enabled); }
    HResult setIsWebMessageEnabled(bool enabled) override { return apply(link_->settings.webMessages, enabled); }
    bool hasVersion3() override { return true; }
    HResult setAreBrowserAcceleratorKeysEnabled(bool enabled) override {
        return apply(link_->settings.acceleratorKeys, enabled);
    }

private:
    // The field is a reference into the link's settings, so the value outlives this object.
    // Nothing is sent to the browser from here.
    HResult apply(bool& field, bool enabled) {
        field = enabled;
        return kOk;
    }
    std::shared_ptr<BrowserLink> link_;
};

class DevToolsController : public Controller {
public:
    DevToolsController(std::shared_ptr<BrowserLink> link, std::shared_ptr<DevToolsView> view)
        : link_(std::move(link)), view_(std::move(view)) {}
    bool hasVersion2() override { return true; }
    HResult setDefaultBackgroundColor(Color color) override {
        if (!link_->alive()) return kBrowserGone;
        // Alpha goes out as a fraction, the colours as whole numbers: alpha 51 becomes 0.2 and 255
        // becomes 1.0. Dividing by 255.0 rather than 255 keeps the fraction.
        Value rgba = object({{"r", Value(int(color.red))},
                             {"g", Value(int(color.green))},
                             {"b", Value(int(color.blue))},
                             {"a", Value(color.alpha / 255.0)}});
        link_->connection().send("Emulation.setDefaultBackgroundColorOverride", object({{"color", rgba}}),
                                 link_->pageSession());
        return kOk;
    }
    std::shared_ptr<View> coreWebView2() override { return view_; }
    HResult setIsVisible(bool visible) override {
        link_->setVisible(visible);
        return kOk;
    }
    HResult setBounds(Rect bounds) override {
        link_->setBounds(bounds);
        return kOk;
    }
    void closeBrowser(std::function<void()> done) override { link_->closeThen(std::move(done)); }

private:
    std::shared_ptr<BrowserLink> link_;
    // coreWebView2 returns this same object each time, so handlers added through one result count
    // for the next.
    std::shared_ptr<DevToolsView> view_;
};

class DevToolsEnvironment : public Environment {
public:
    explicit DevToolsEnvironment(std::shared_ptr<BrowserLink> link) : link_(std::move(link)) {}

    HResult browserVersionString(std::u16string& version) override {
        version = fromUtf8(link_->version());
        return version.empty() ? kFail : kOk;
    }

    // With kBrowserGone the completion is never called; after kOk it gets the result of the page's
    // creation, with a null controller on failure.
    HResult createController(NativeWindow parent, ControllerCompletion completion) override {
        if (!link_->alive()) return kBrowserGone;
        // The callback holds the link itself and not this environment, which may be gone by the
        // time the page is there.
        std::shared_ptr<BrowserLink> link = link_;
        link_->createPage(parent, [link, completion = std::move(completion)](HResult result, const std::string&) {
            if (failed(result)) {
                completion(result, nullptr);
                return;
            }
            auto view = std::make_shared<DevToolsView>(link);
            // Attached before the completion runs, so the link can already raise events on the
            // view when the caller gets its controller.
            link->attachView(view);
            completion(kOk, std::make_shared<DevToolsController>(link, view));
        });
        return kOk;
    }

    ResponseRef createWebResourceResponse(StreamRef body, int statusCode, std::u16string_view reasonPhrase,
                                          std::u16string_view headers) override {
        return makeResponse(std::move(body), statusCode, reasonPhrase, headers);
    }

private:
    std::shared_ptr<BrowserLink> link_;
};

}  // namespace

// Each call makes a new object, but all of them write to the same flags in the link.
std::shared_ptr<Settings> DevToolsView::settings() {
    return std::make_shared<DevToolsSettings>(link_);
}

HResult DevToolsView::navigate(std::u16string_view url) {
    if (!link_->alive()) return kBrowserGone;
    link_->navigate(toUtf8(url));
    return kOk;
}

HResult DevToolsView::addScriptToExecuteOnDocumentCreated(std::u16string_view script, ScriptAddedHandler completion) {
    if (!link_->alive()) return kBrowserGone;
    // The completion may be empty, so it is tested before the call.
    link_->addDocumentScript(toUtf8(script), [completion = std::move(completion)](HResult result) {
        if (completion) completion(result);
    });
    return kOk;
}

HResult DevToolsView::addWebResourceRequestedFilter(std::u16string_view uriPattern, ResourceContext) {
    // Every resource kind: the Fetch pattern names no resource type.
    patterns_.push_back(toUtf8(uriPattern));
    // The link replaces its earlier patterns with this list, so the whole list goes each time:
    // adding A and then B sends A, then A and B.
    link_->setFetchPatterns(patterns_);
    return kOk;
}

HResult DevToolsView::addWebResourceRequested(ResourceRequestedHandler handler) {
    resourceRequested.add(std::move(handler));
    return kOk;
}

HResult DevToolsView::addWebMessageReceived(WebMessageHandler handler) {
    messageReceived.add(std::move(handler));
    return kOk;
}

HResult DevToolsView::addNavigationCompleted(NavigationCompletedHandler handler) {
    navigationCompleted.add(std::move(handler));
    return kOk;
}

HResult DevToolsView::addProcessFailed(ProcessFailedHandler handler) {
    processFailed.add(std::move(handler));
    return kOk;
}

HResult DevToolsView::addWindowCloseRequested(WindowCloseRequestedHandler handler) {
    closeRequested.add(std::move(handler));
    return kOk;
}

HResult DevToolsView::addLocalStorageChanged(StorageChangedHandler handler) {
    if (!link_->alive()) return kBrowserGone;
    // The link keeps a single storage handler: a second call replaces the first, unlike the event
    // lists above.
    link_->watchLocalStorage(std::move(handler));
    return kOk;
}

HResult DevToolsView::putBackLocalStorage(std::vector<StorageChange> changes, std::function<void()> applied) {
    if (!link_->alive()) return kBrowserGone;
    // An empty list, or a put-back still waiting, makes the link return without calling applied,
    // and the result here is still kOk.
    link_->putBackLocalStorage(changes, std::move(applied));
    return kOk;
}

EnvironmentRef makeEnvironment(std::shared_ptr<BrowserLink> link) {
    return std::make_shared<DevToolsEnvironment>(std::move(link));
}

}  // namespace devtools
