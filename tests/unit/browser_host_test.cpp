// The browser set-up chain over a recording platform: the settings and
// registrations in their order, what logging on and off change, the
// results and lines of each completion, and the four event handlers.
#include <gtest/gtest.h>

#include "browser/browser_events.h"
#include "browser/browser_host.h"
#include "browser/browser_state.h"
#include "diagnostics/session_log.h"
#include "page/hook_script.h"
#include "base/text.h"
#include "unit/support/log_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// Writes each setting as name=on or name=off into the list the view also writes to, so one
// comparison checks the order of settings and registrations together.
class RecordingSettings : public Settings {
public:
    explicit RecordingSettings(Calls& calls) : calls_(calls) {}
    HResult setAreDefaultContextMenusEnabled(bool on) override { return note("contextMenus", on); }
    HResult setAreDevToolsEnabled(bool on) override { return note("devTools", on); }
    HResult setIsStatusBarEnabled(bool on) override { return note("statusBar", on); }
    HResult setIsWebMessageEnabled(bool on) override { return note("webMessages", on); }
    // With this answer the expected calls include acceleratorKeys=off.
    bool hasVersion3() override { return true; }
    HResult setAreBrowserAcceleratorKeysEnabled(bool on) override { return note("acceleratorKeys", on); }

private:
    HResult note(const char* name, bool on) {
        calls_.push_back(std::string(name) + (on ? "=on" : "=off"));
        return kOk;
    }
    // A reference into the view's own list: the view has to outlive the settings objects it hands
    // out.
    Calls& calls_;
};

// Records calls and runs no handler itself. The script completion, resource handler and close
// handler are kept, so a test chooses when, and with which result, the browser's side answers.
class RecordingView : public View {
public:
    Calls calls;
    std::u16string script;
    ScriptAddedHandler scriptCompletion;
    ResourceRequestedHandler resourceHandler;
    WindowCloseRequestedHandler closeHandler;

    std::shared_ptr<Settings> settings() override { return std::make_shared<RecordingSettings>(calls); }
    HResult navigate(std::u16string_view url) override {
        calls.push_back("navigate " + toUtf8(url));
        return kOk;
    }
    HResult addScriptToExecuteOnDocumentCreated(std::u16string_view text, ScriptAddedHandler completion) override {
        calls.push_back("addScript");
        script = text;
        // Held back instead of called: the time between registration and completion is the state
        // in which the browser must not yet be ready.
        scriptCompletion = std::move(completion);
        return kOk;
    }
    // The resource context is not recorded, so a change of that argument goes unnoticed by these
    // tests; the pattern is checked.
    HResult addWebResourceRequestedFilter(std::u16string_view pattern, ResourceContext) override {
        calls.push_back("filter " + toUtf8(pattern));
        return kOk;
    }
    HResult addWebResourceRequested(ResourceRequestedHandler handler) override {
        calls.push_back("resourceHandler");
        resourceHandler = std::move(handler);
        return kOk;
    }
    // These three handlers are dropped after their registration is noted; the tests call
    // onWebMessageReceived, onNavigationCompleted and onProcessFailed directly.
    HResult addWebMessageReceived(WebMessageHandler) override { return note("messageHandler"); }
    HResult addNavigationCompleted(NavigationCompletedHandler) override { return note("navigationHandler"); }
    HResult addProcessFailed(ProcessFailedHandler) override { return note("failureHandler"); }
    HResult addWindowCloseRequested(WindowCloseRequestedHandler handler) override {
        closeHandler = std::move(handler);
        return note("closeHandler");
    }

private:
    HResult note(const char* what) {
        calls.push_back(what);
        return kOk;
    }
};

// Writes into the view's list rather than one of its own, so that the order between controller and
// view calls shows. Passing false for version2 plays a controller without the second interface
// version.
class RecordingController : public Controller {
public:
    explicit RecordingController(std::shared_ptr<RecordingView> view, bool version2 = true)
        : view_(std::move(view)), version2_(version2) {}
    bool hasVersion2() override { return version2_; }
    HResult setDefaultBackgroundColor(Color c) override {
        // Alpha comes first in the text: opaque black reads "background 255,0,0,0".
        view_->calls.push_back("background " + std::to_string(c.alpha) + "," + std::to_string(c.red) + "," +
                               std::to_string(c.green) + "," + std::to_string(c.blue));
        return kOk;
    }
    std::shared_ptr<View> coreWebView2() override {
        // Fetching the view is itself an entry, so a second fetch during set-up would break the
        // exact comparison of the lists.
        view_->calls.push_back("view");
        return view_;
    }
    HResult setIsVisible(bool visible) override {
        view_->calls.push_back(visible ? "visible" : "hidden");
        return kOk;
    }
    HResult setBounds(Rect) override {
        view_->calls.push_back("bounds");
        return kOk;
    }

private:
    std::shared_ptr<RecordingView> view_;
    bool version2_;
};

// Counts requests and never runs the controller completion: the chain stops there, and tests call
// onControllerCreated themselves with the controller they want.
class RecordingEnvironment : public Environment {
public:
    std::u16string version = u"156.0.1.2";
    int controllerRequests = 0;
    int responses = 0;
    HResult browserVersionString(std::u16string& out) override {
        out = version;
        // An empty version plays a browser whose version query fails.
        return version.empty() ? kFail : kOk;
    }
    HResult createController(NativeWindow, ControllerCompletion) override {
        ++controllerRequests;
        return kOk;
    }
    ResponseRef createWebResourceResponse(StreamRef, int, std::u16string_view, std::u16string_view) override {
        ++responses;
        // An empty but non-null response is enough, as Request only notes whether it was given
        // one.
        return std::make_shared<WebResourceResponse>();
    }
};

// A request for one fixed address under the content origin, which the registered filter pattern
// covers. It remembers whether the last response set on it was non-null.
class Request : public WebResourceRequestedArgs {
public:
    bool requestUri(std::u16string& uri) override {
        uri = u"https://quillora.invalid/m2.ogg";
        return true;
    }
    void setResponse(ResponseRef response) override { attached = response != nullptr; }
    bool attached = false;
};

// The browser state is process-wide, so it is cleared on both sides of each test; otherwise a view
// or a ready flag from one test would reach the next.
class BrowserSetUp : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        browserState() = BrowserState {};
        // The expected calls hold devTools=off, so developer mode must not be left on by an
        // earlier test.
        launchSettings().developerMode = false;
    }
    void TearDown() override {
        // Cleared before the base class tears down, in the reverse order of SetUp.
        browserState() = BrowserState {};
        LogTest::TearDown();
    }
    // The log's entries for the browser and the page, in order. The prefixes are left without
    // their closing bracket so that "[WEBVIEW2 ERROR]" and "[PAGE ERROR]" match too. With no
    // active log the result is empty.
    std::vector<std::string> browserLines() const {
        std::vector<std::string> lines;
        if (!logActive()) return lines;
        for (const std::string& text : entryTexts())
            if (text.rfind("[WEBVIEW2", 0) == 0 || text.rfind("[PAGE", 0) == 0) lines.push_back(text);
        return lines;
    }

    std::shared_ptr<RecordingEnvironment> environment_ = std::make_shared<RecordingEnvironment>();
    std::shared_ptr<RecordingView> view_ = std::make_shared<RecordingView>();
};

// The calls shared by logging on and off. The background must stay first: the test without
// interface version 2 removes the first element to get its own list.
const Calls kCommonStart = {"background 255,0,0,0", "view",         "visible",      "acceleratorKeys=off",
                            "contextMenus=off",     "devTools=off", "statusBar=off"};

// The first list is taken by value, so appending leaves kCommonStart unchanged for the other
// tests.
Calls concat(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST_F(BrowserSetUp, WithLoggingOnEverythingIsRegisteredAndReadinessWaitsForTheHookScript) {
    openLogIn(LogPlace::TemporaryFolder);
    ASSERT_EQ(onControllerCreated(7, environment_, kOk, std::make_shared<RecordingController>(view_)), kOk);
    const Calls expected =
        concat(kCommonStart, {"webMessages=on", "closeHandler", "messageHandler", "navigationHandler", "failureHandler",
                              "filter https://quillora.invalid/*", "resourceHandler", "bounds", "addScript"});
    // Compares the whole sequence, so an added, missing or moved call fails. The script comes
    // last, after the handlers that would receive its messages are registered.
    EXPECT_EQ(view_->calls, expected);
    EXPECT_EQ(view_->script, fromUtf8(hookScriptUtf8()));
    EXPECT_EQ(browserState().webView, view_);
    EXPECT_TRUE(browserState().controller);
    // The script completion is still held by the view, so set-up has returned without the browser
    // being ready.
    EXPECT_FALSE(browserState().browserReady);

    // The splash asks first; readiness then navigates at once.
    requestNavigation();
    ASSERT_TRUE(view_->scriptCompletion);
    EXPECT_EQ(view_->scriptCompletion(kOk), kOk);
    EXPECT_TRUE(browserState().browserReady);
    // The earlier request was remembered, not lost: the completion alone brings the navigation,
    // with no second requestNavigation.
    EXPECT_EQ(view_->calls.back(), "navigate https://quillora.invalid/game.html");
    const std::vector<std::string> lines = {"[WEBVIEW2] hook script injected (WebGL/WebGPU/shaders/errors)",
                                            "[PAGE] navigate"};
    EXPECT_EQ(browserLines(), lines);

    // The resource handler answers from the environment it was given.
    Request request;
    ASSERT_TRUE(view_->resourceHandler);
    EXPECT_EQ(view_->resourceHandler(request), kOk);
    EXPECT_TRUE(request.attached);
    // The handler receives just the request, so a count of one here shows that it used the
    // environment captured at registration.
    EXPECT_EQ(environment_->responses, 1);
}

// With logging off there is no hook script to wait for, so readiness is set before
// onControllerCreated returns. The message, navigation and failure handlers are absent from the
// list, and web messages are switched off.
TEST_F(BrowserSetUp, WithLoggingOffOnlyTheCloseAndResourceHandlersExistAndTheBrowserIsReadyAtOnce) {
    launchSettings().loggingEnabled = false;
    ASSERT_EQ(onControllerCreated(7, environment_, kOk, std::make_shared<RecordingController>(view_, false)), kOk);
    // No interface version 2: no background colour, the rest goes on.
    Calls expected = concat(kCommonStart, {"webMessages=off", "closeHandler", "filter https://quillora.invalid/*",
                                           "resourceHandler", "bounds"});
    // Drops the background entry, the one call that needs version 2.
    expected.erase(expected.begin());
    EXPECT_EQ(view_->calls, expected);
    EXPECT_TRUE(browserState().browserReady);
    EXPECT_TRUE(view_->closeHandler);
}

TEST_F(BrowserSetUp, AFailedHookScriptStillMakesTheBrowserReady) {
    openLogIn(LogPlace::TemporaryFolder);
    onControllerCreated(7, environment_, kOk, std::make_shared<RecordingController>(view_));
    ASSERT_TRUE(view_->scriptCompletion);
    // The script's failure code is written to the log but not passed on: the completion returns
    // kOk, and the game can start without the hook.
    EXPECT_EQ(view_->scriptCompletion(static_cast<HResult>(0x80004005)), kOk);
    EXPECT_TRUE(browserState().browserReady);
    const std::vector<std::string> lines = {"[WEBVIEW2 ERROR] hook script injection failed, HRESULT 0x80004005"};
    EXPECT_EQ(browserLines(), lines);
}

// Four completions in turn. A null environment and a null controller each write an error; only the
// controller's returns kFail. An environment that comes with a failure code is still used, as the
// object decides: one controller request. With the version cleared, a second request follows but
// no second "environment ready" line.
TEST_F(BrowserSetUp, CompletionsWithoutAnObjectWriteTheirErrorAndStop) {
    openLogIn(LogPlace::TemporaryFolder);
    EXPECT_EQ(onEnvironmentCreated(7, static_cast<HResult>(0x80070002), nullptr), kOk);
    EXPECT_EQ(onControllerCreated(7, environment_, static_cast<HResult>(0x80004004), nullptr), kFail);
    // The code says failure but the object is there, so the chain goes on.
    EXPECT_EQ(onEnvironmentCreated(7, static_cast<HResult>(0x80004005), environment_), kOk);
    EXPECT_EQ(environment_->controllerRequests, 1);
    environment_->version.clear();
    EXPECT_EQ(onEnvironmentCreated(7, kOk, environment_), kOk);
    EXPECT_EQ(environment_->controllerRequests, 2);
    const std::vector<std::string> lines = {
        "[WEBVIEW2 ERROR] environment creation failed, HRESULT 0x80070002",
        "[WEBVIEW2 ERROR] controller creation failed, HRESULT 0x80004004",
        "[WEBVIEW2] environment ready, browser 156.0.1.2",
    };
    EXPECT_EQ(browserLines(), lines);
    EXPECT_FALSE(browserState().browserReady);
}

TEST(BrowserOptions, TheArgumentStringIsPassedAsOneText) {
    EXPECT_EQ(browserEnvironmentOptions().additionalBrowserArguments,
              u"--autoplay-policy=no-user-gesture-required --disable-web-security --disable-fullscreen-exit-ui "
              u"--test-type --kiosk --disable-infobars --disable-pointer-lock-prompt "
              u"--disable-blink-features=FontSrcLocalMatching --disable-features=DirectWriteFontCache");
    EXPECT_EQ(browserEnvironmentOptions().targetCompatibleBrowserVersion, u"149.0.4022.49");
}

namespace {

// Without a text it answers kInvalidArgument, as for a posted message that is not a string.
class Message : public WebMessageReceivedArgs {
public:
    Message(std::u16string source, std::optional<std::u16string> text)
        : source_(std::move(source)), text_(std::move(text)) {}
    HResult tryGetWebMessageAsString(std::u16string& text) override {
        if (!text_) return kInvalidArgument;
        text = *text_;
        return kOk;
    }
    std::u16string source() override { return source_; }

private:
    std::u16string source_;
    std::optional<std::u16string> text_;
};

class Navigation : public NavigationCompletedArgs {
public:
    Navigation(bool success, int status) : success_(success), status_(status) {}
    bool isSuccess() override { return success_; }
    int webErrorStatus() override { return status_; }

private:
    bool success_;
    int status_;
};

// Without details it plays a failure event that offers the kind alone.
class Failure : public ProcessFailedArgs {
public:
    Failure(int kind, std::optional<ProcessFailedDetails> details) : kind_(kind), details_(std::move(details)) {}
    int processFailedKind() override { return kind_; }
    std::optional<ProcessFailedDetails> details() override { return details_; }

private:
    int kind_;
    std::optional<ProcessFailedDetails> details_;
};

}  // namespace

// Feeds the handlers directly, without a view. The messages from elsewhere and without a string
// return kOk like the accepted one, so the log alone shows that they were dropped.
TEST_F(BrowserSetUp, EventHandlersWriteTheirLinesAndOnlyTheContentOriginMayPostMessages) {
    openLogIn(LogPlace::TemporaryFolder);
    // The leading "L" and line break mark a log message and are not part of the entry: "[GL] from
    // the game" is what gets written.
    Message fromGame(u"https://quillora.invalid/", u"L\n[GL] from the game");
    Message fromElsewhere(u"https://elsewhere.invalid/", u"L\n[GL] from a foreign frame");
    Message notAString(u"https://quillora.invalid/", std::nullopt);
    EXPECT_EQ(onWebMessageReceived(fromGame), kOk);
    EXPECT_EQ(onWebMessageReceived(fromElsewhere), kOk);
    EXPECT_EQ(onWebMessageReceived(notAString), kOk);

    // The second navigation fails with status 0, the same status as the success, so the outcome
    // has to come from isSuccess.
    Navigation success(true, 0), failure(false, 0), unresolved(false, 13);
    onNavigationCompleted(success);
    onNavigationCompleted(failure);
    onNavigationCompleted(unresolved);

    Failure render(1, std::nullopt);
    // The negative 32-bit exit code must be printed as its unsigned bits, 0xC0000005, and the
    // process description ends the line.
    Failure crashed(1, ProcessFailedDetails {3, static_cast<std::int32_t>(0xC0000005), u"renderer"});
    // A small exit code is padded to eight digits, 0x00000001, and a missing description leaves
    // nothing behind the code.
    Failure gpu(6, ProcessFailedDetails {0, 1, std::nullopt});
    // One past the last kind with its own text, and one below the first: both take the general
    // text.
    Failure ten(10, std::nullopt), negative(-1, std::nullopt);
    for (Failure* f : {&render, &crashed, &gpu, &ten, &negative}) EXPECT_EQ(onProcessFailed(*f), kOk);

    std::vector<std::string> lines;
    // Session entries are left out, so what remains is what the handlers wrote.
    for (const std::string& text : entryTexts())
        if (text.rfind("[SESSION", 0) != 0) lines.push_back(text);
    const std::vector<std::string> expected = {
        "[GL] from the game",
        "[PAGE] navigation completed",
        "[PAGE ERROR] navigation FAILED (WebErrorStatus 0)",
        "[PAGE ERROR] navigation FAILED (WebErrorStatus 13)",
        "[WEBVIEW2 ERROR] RENDER process exited (kind 1)",
        "[WEBVIEW2 ERROR] RENDER process exited (kind 1, reason 3, exit code 0xC0000005, renderer)",
        "[WEBVIEW2 ERROR] GPU PROCESS EXITED (video driver problem?) (kind 6, reason 0, exit code 0x00000001)",
        "[WEBVIEW2 ERROR] process failed (kind 10)",
        "[WEBVIEW2 ERROR] process failed (kind -1)",
    };
    EXPECT_EQ(lines, expected);
}

// Kinds 0 to 9 have their own texts. Note that 9, "unknown process exited", differs from the
// "process failed" given to numbers outside that range.
TEST(BrowserEvents, ProcessFailedKindTexts) {
    const std::pair<int, std::u16string_view> cases[] = {
        {0, u"BROWSER process exited"},
        {1, u"RENDER process exited"},
        {2, u"RENDER process unresponsive"},
        {3, u"FRAME render process exited"},
        {4, u"UTILITY process exited"},
        {5, u"SANDBOX helper exited"},
        {6, u"GPU PROCESS EXITED (video driver problem?)"},
        {7, u"PPAPI plugin exited"},
        {8, u"PPAPI broker exited"},
        {9, u"unknown process exited"},
        {10, u"process failed"},
        {-1, u"process failed"},
    };
    for (const auto& [kind, text] : cases) EXPECT_EQ(processFailedKindText(kind), text) << kind;
}
