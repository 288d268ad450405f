/*
 * Checks that a navigation request and the browser's readiness, in whichever order they come, send
 * the view to the start address exactly once. The tests call requestNavigation and
 * markBrowserReady in different orders and read the outcome from the addresses the fake view
 * recorded, the flags in browserState() and the "[PAGE]" log lines. browserState() and
 * launchSettings() are shared by the whole process, so the fixture sets them afresh before each
 * test. The view is not attached until a test asks for it, which lets one test run both signals
 * without a view. The last test covers how the references are let go.
 */
#include <gtest/gtest.h>

#include "browser/browser_state.h"
#include "diagnostics/session_log.h"
#include "unit/support/fake_browser.h"
#include "unit/support/log_fixture.h"

namespace {

// The rendezvous with a view that records navigate, the log open so the
// "[PAGE] navigate" line can be seen.
class Navigation : public LogTest {
protected:
    // The base fixture runs first, so the values set here are the ones a test starts with.
    void SetUp() override {
        LogTest::SetUp();
        browserState() = BrowserState {};
        launchSettings().developerMode = false;
        launchSettings().startUrl = u"https://quillora.invalid/start.html";
        view_ = std::make_shared<FakeView>();
    }
    void TearDown() override {
        browserState() = BrowserState {};
        LogTest::TearDown();
    }
    // Shares the view: both view_ and the browser state hold a reference from here on.
    void attachView() { browserState().webView = view_; }
    std::vector<std::string> pageLines() const {
        std::vector<std::string> lines;
        // Without an open log the list stays empty and no entries are read. Searching backwards
        // from position 0 can match at the start alone, so a line with "[PAGE]" further in is not
        // taken.
        if (logActive())
            for (const std::string& text : entryTexts())
                if (text.rfind("[PAGE]", 0) == 0) lines.push_back(text);
        return lines;
    }

    std::shared_ptr<FakeView> view_;
};

// Compared as a whole list, so a second navigation fails a test just as a wrong address does.
const std::vector<std::u16string> kOnce = {u"https://quillora.invalid/start.html"};
const std::vector<std::string> kNavigateLine = {"[PAGE] navigate"};

TEST_F(Navigation, RequestBeforeReadyWaitsForTheBrowser) {
    openLogIn(LogPlace::TemporaryFolder);
    attachView();
    requestNavigation();
    // The early request is remembered in this flag, and the view must stay untouched until
    // readiness comes.
    EXPECT_TRUE(browserState().navigationPending);
    EXPECT_FALSE(browserState().navigated);
    EXPECT_TRUE(view_->navigations.empty());
    EXPECT_TRUE(pageLines().empty());

    markBrowserReady();
    EXPECT_EQ(view_->navigations, kOnce);
    EXPECT_EQ(pageLines(), kNavigateLine);
    EXPECT_TRUE(browserState().navigated);
    EXPECT_FALSE(browserState().navigationPending);
}

TEST_F(Navigation, ReadyBeforeRequestWaitsForTheRequest) {
    openLogIn(LogPlace::TemporaryFolder);
    attachView();
    markBrowserReady();
    // With developer mode off, readiness and an attached view are not enough to navigate.
    EXPECT_TRUE(view_->navigations.empty());
    EXPECT_TRUE(pageLines().empty());

    requestNavigation();
    EXPECT_EQ(view_->navigations, kOnce);
    EXPECT_EQ(pageLines(), kNavigateLine);
}

TEST_F(Navigation, LaterRequestsChangeNothing) {
    openLogIn(LogPlace::TemporaryFolder);
    attachView();
    markBrowserReady();
    requestNavigation();
    // The first request has already navigated. These two and the second readiness must neither
    // navigate again nor leave a request pending.
    requestNavigation();
    requestNavigation();
    markBrowserReady();
    EXPECT_EQ(view_->navigations, kOnce);
    EXPECT_EQ(pageLines(), kNavigateLine);
    EXPECT_FALSE(browserState().navigationPending);
}

TEST_F(Navigation, DeveloperModeNavigatesOnReadinessAlone) {
    openLogIn(LogPlace::TemporaryFolder);
    // Has to be set before markBrowserReady, the call that navigates without a request in this
    // mode.
    launchSettings().developerMode = true;
    attachView();
    markBrowserReady();
    EXPECT_EQ(view_->navigations, kOnce);
    EXPECT_EQ(pageLines(), kNavigateLine);
    requestNavigation();
    EXPECT_EQ(view_->navigations, kOnce);
}

TEST_F(Navigation, WithLoggingOffTheNavigationStillHappens) {
    launchSettings().loggingEnabled = false;
    openLog();
    attachView();
    requestNavigation();
    markBrowserReady();
    EXPECT_EQ(view_->navigations, kOnce);
}

TEST_F(Navigation, ReadinessWithoutAViewKeepsTheRequestPending) {
    markBrowserReady();
    requestNavigation();
    // Both signals have come but there is nothing to navigate. Marking it as navigated here would
    // lose the request, because later signals change nothing once that is set.
    EXPECT_TRUE(browserState().navigationPending);
    EXPECT_FALSE(browserState().navigated);
    // The view arrives and the browser reports ready once more: the pending
    // request goes out then.
    attachView();
    markBrowserReady();
    EXPECT_EQ(view_->navigations, kOnce);
}

TEST_F(Navigation, ReleaseClearsEachFieldBeforeGivingItsReferenceUp) {
    auto controller = std::make_shared<FakeController>();
    bool controllerFieldClear = false, viewFieldClear = false;
    // Runs while the object is being destroyed and notes whether its field is already empty. Code
    // that a destructor sets off must not reach a dying object through the shared state.
    controller->onDestroy = [&] { controllerFieldClear = !browserState().controller; };
    view_->onDestroy = [&] { viewFieldClear = !browserState().webView; };
    browserState().controller = std::move(controller);
    attachView();
    std::weak_ptr<FakeView> watched = view_;
    // Drops the test's own reference, leaving the browser state with the last one. Otherwise the
    // release would not destroy the view and onDestroy would not run.
    view_.reset();

    releaseBrowserReferences();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(controllerFieldClear);
    EXPECT_TRUE(viewFieldClear);
    EXPECT_FALSE(browserState().controller);
    EXPECT_FALSE(browserState().webView);
}

}  // namespace
