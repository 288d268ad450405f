// Navigation: Page.navigate, the main frame's load event as success, and
// failures (the navigation's error text, or the error page that commits for
// a document that failed) with a web error status from network_errors.
#include "browser/devtools/protocol/browser_link.h"
#include "browser/devtools/protocol/interface_objects.h"
#include "browser/devtools/protocol/network_errors.h"

namespace devtools {

namespace {

class NavigationArgs : public NavigationCompletedArgs {
public:
    NavigationArgs(bool success, int status) : success_(success), status_(status) {}
    bool isSuccess() override { return success_; }
    int webErrorStatus() override { return status_; }

private:
    bool success_;
    int status_;
};

}  // namespace

void BrowserLink::navigate(const std::string& url) {
    ensureBridge();
    navigation_.started = true;
    navigation_.gameUrl = url;
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    // The page's set-up first, then its scripts (added before or meanwhile).
    whenPageSetUpAnswered([weak, url] {
        auto self = weak.lock();
        if (!self) return;
        self->whenScriptsApplied([weak, url] {
            if (auto self = weak.lock()) self->sendNavigate(url);
        });
    });
}

void BrowserLink::sendNavigate(const std::string& url) {
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    connection_.send("Page.navigate", object({{"url", Value(url)}}), page_.session,
                     [weak](const Value& result, const Value& error) {
                         auto self = weak.lock();
                         if (!self) return;
                         NavigationState& navigation = self->navigation_;
                         navigation.firstAnswered = true;
                         const std::string errorText = result["errorText"].asString();
                         if (error.isNull() && errorText.empty()) return;  // the load event reports success
                         if (navigation.firstFailureReported) return;      // its error page came first
                         // Chromium goes on to load its error page (not for a cancelled
                         // navigation); that load is no success.
                         if (!errorText.empty() && errorText != "net::ERR_ABORTED") {
                             ++navigation.loadsToIgnore;
                             navigation.firstErrorPageCounted = true;
                         }
                         self->reportNavigation(false, webErrorStatusFor(errorText));
                     });
}

void BrowserLink::reportNavigation(bool success, int status) {
    auto target = view();
    if (!target) return;
    NavigationArgs args(success, status);
    target->navigationCompleted.raise(args);
}

void BrowserLink::onLoadEvent(const Value&, const std::string& session) {
    if (session != page_.session) return;
    focusPage();
    if (!navigation_.started) return;
    if (navigation_.loadsToIgnore > 0) {
        --navigation_.loadsToIgnore;
        return;
    }
    reportNavigation(true, 0);
}

// A main-frame document that failed (a missing file, a host that resolves
// nowhere) commits Chromium's error page, which names the address it could
// not reach: that navigation failed, with the error its document request had.
void BrowserLink::onFrameNavigated(const Value& params, const std::string& session) {
    if (session != page_.session) return;
    const Value& frame = params["frame"];
    if (!navigation_.started || !frame["parentId"].asString().empty()) return;
    if (frame["unreachableUrl"].asString().empty()) return;
    if (navigation_.firstErrorPageCounted) {
        // The reply told the first navigation's failure and counted this load.
        navigation_.firstErrorPageCounted = false;
        return;
    }
    ++navigation_.loadsToIgnore;
    if (!navigation_.firstAnswered) navigation_.firstFailureReported = true;
    reportNavigation(false, webErrorStatusFor(navigation_.documentError));
}

// The page's own document loads and their failures (Network is enabled in
// the page session only, keeping no bodies).
void BrowserLink::onRequestWillBeSent(const Value& params, const std::string& session) {
    if (session == page_.session && params["type"].asString() == "Document" &&
        params["frameId"].asString() == page_.targetId) {
        navigation_.documentRequest = params["requestId"].asString();
        navigation_.documentError.clear();
    }
}

void BrowserLink::onLoadingFailed(const Value& params, const std::string& session) {
    if (session == page_.session && params["requestId"].asString() == navigation_.documentRequest &&
        navigation_.documentError.empty())
        navigation_.documentError = params["errorText"].asString();
}

}  // namespace devtools
