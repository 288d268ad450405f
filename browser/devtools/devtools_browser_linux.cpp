// The browser platform interface over a Chromium-family browser driven on
// the DevTools pipe (CBOR). One BrowserLink per started browser holds the
// process, the connection and the page's state; the environment, controller
// and view share it, and the last of them to go closes the browser. Events
// reach the view's handlers on the main thread, from the loop's watch of the
// pipe. What the interface promises and Chromium cannot give is said where
// it is handled.
#include "browser/browser_platform.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <set>
#include <vector>

#include "browser/devtools/browser_process.h"
#include "browser/devtools/child_processes.h"
#include "browser/devtools/devtools_connection.h"
#include "browser/devtools/loop_hooks.h"
#include "browser/devtools/network_errors.h"
#include "browser/x11/embed_window.h"
#include "base/os.h"
#include "base/text.h"

extern "C" const unsigned char quillora_bridge_script_start[];
extern "C" const unsigned char quillora_bridge_script_end[];

namespace devtools {

namespace {

constexpr HResult kTimeout = static_cast<HResult>(0x800705B4);
constexpr HResult kBrowserGone = static_cast<HResult>(0x8007139F); // invalid state
constexpr unsigned kFirstAnswerTimeoutMs = 30000;
constexpr unsigned kAutoAttachWaitMs = 3000;
constexpr unsigned kQuickSearchMs = 10000;
// A browser ends about 300 ms after its close command; it writes its storage
// out on the way, so it gets ample time before it is killed.
constexpr unsigned kCloseWaitMs = 3000;
constexpr char kBindingName[] = "__quilloraShellChannel";

// Process-failed reasons of the event's second interface version.
constexpr int kReasonUnexpected = 0, kReasonTerminated = 2, kReasonCrashed = 3;
constexpr int kKindBrowserExited = 0, kKindRenderExited = 1, kKindFrameRenderExited = 3, kKindUtilityExited = 4,
              kKindGpuExited = 6;
constexpr unsigned kHelperWatchMs = 500;

// The helpers whose end DevTools does not tell: the GPU process, and the
// utility processes that serve the browser for its whole life (others, such
// as decoders, end by themselves when their work is done).
int helperKind(const ChildProcess& child) {
    if (child.type == "gpu-process") return kKindGpuExited;
    if (child.type != "utility") return -1;
    static const char* const lasting[] = {"network.mojom.NetworkService", "storage.mojom.StorageService",
                                          "audio.mojom.AudioService", "video_capture.mojom.VideoCaptureService"};
    for (const char* service : lasting)
        if (child.subType == service) return kKindUtilityExited;
    return -1;
}

std::string bridgeScriptTemplate() {
    return std::string(reinterpret_cast<const char*>(quillora_bridge_script_start),
                       static_cast<std::size_t>(quillora_bridge_script_end - quillora_bridge_script_start));
}

Value object(std::initializer_list<std::pair<const char*, Value>> members) {
    Value value = Value::object();
    for (const auto& [key, member] : members) value.set(key, member);
    return value;
}

class DevToolsView;

struct SettingsValues {
    bool contextMenus = true;
    bool devTools = true;
    bool statusBar = true;
    bool webMessages = true;
    bool acceleratorKeys = true;
};

struct ExecutionContext {
    std::string origin;
    std::string frameId;
    bool isDefault = false;
};

class BrowserLink : public std::enable_shared_from_this<BrowserLink> {
public:
    BrowserLink(std::unique_ptr<BrowserProcess> process)
        : process_(std::move(process)),
          connection_([this](const std::vector<unsigned char>& bytes) { return process_->write(bytes); }) {}
    ~BrowserLink() { shutDown(); }

    void start(EnvironmentCompletion completion);
    void shutDown();

    Connection& connection() { return connection_; }
    bool alive() const { return !gone_; }
    const std::string& version() const { return version_; }

    // Controller side.
    void createPage(NativeWindow parent, std::function<void(HResult, const std::string& session)> done);
    const std::string& pageSession() const { return pageSession_; }
    void attachView(const std::shared_ptr<DevToolsView>& view) { view_ = view; }
    std::uint64_t nativeWindow() const { return nativeWindow_; }
    void setBounds(Rect bounds);
    void setVisible(bool visible);

    // View side.
    SettingsValues settings;
    void ensureBridge();
    void addDocumentScript(const std::string& source, std::function<void(HResult)> done);
    void setFetchPatterns(const std::vector<std::string>& patterns);
    void navigate(const std::string& url);
    void reportNavigation(bool success, int status);
    void onFrameNavigated(const Value& frame);
    // Sends to the page session and to every frame session.
    void sendEverywhere(const std::string& method, const Value& params);

private:
    void watchPipe();
    void onReadable();
    void onBrowserGone();
    void finishEnvironment(HResult result);
    void onEvent(const std::string& method, const Value& params, const std::string& session);
    void onAttached(const Value& params, const std::string& parent);
    void adoptPage(const std::string& targetId, const std::string& session);
    void pageSetUp(HResult result);
    void setUpSession(const std::string& session, bool frame);
    void onRequestPaused(const Value& params, const std::string& session);
    void onBindingCalled(const Value& params, const std::string& session);
    void raiseClose();
    void findPageTarget(NativeWindow parent, int attempt, std::function<void(HResult, const std::string&)> done);
    void searchWindow(NativeWindow parent, std::uint64_t quickUntil);
    void focusPage();
    void watchHelpers();
    void keepShortcuts();
    void closeStrayTarget(const Value& info);
    std::shared_ptr<DevToolsView> view() const { return view_.lock(); }

    std::unique_ptr<BrowserProcess> process_;
    Connection connection_;
    EnvironmentCompletion pendingEnvironment_;
    std::uint64_t firstAnswerTimer_ = 0;
    std::string version_;
    bool gone_ = false;
    bool watching_ = false;
    bool exitReported_ = false;

    std::string pageTargetId_;
    std::string pageSession_;
    bool pageReady_ = false;
    std::vector<std::function<void(HResult, const std::string&)>> pendingPage_;
    std::set<std::string> frameSessions_;
    std::map<std::string, std::map<std::int64_t, ExecutionContext>> contexts_;
    std::weak_ptr<DevToolsView> view_;
    NativeWindow parent_ = 0;
    std::uint64_t nativeWindow_ = 0;
    Rect bounds_;
    bool visible_ = true;
    bool closeRaised_ = false;
    std::map<int, int> helpers_; // pid -> process-failed kind
    std::set<std::string> strayTargets_;
    std::uint64_t shortcutsKeptFrom_ = 0;

    bool bridgeAdded_ = false;
    std::string bridgeSource_;
    std::vector<std::string> documentScripts_;
    std::vector<std::string> fetchPatterns_;
    bool navigationStarted_ = false;
    int loadsToIgnore_ = 0;
    // The first navigation's failure comes with the reply to Page.navigate,
    // any other one as an error page committing in the main frame; either
    // may come first, and the failure is reported once.
    bool firstNavigationAnswered_ = false;
    bool firstFailureReported_ = false;
    bool firstErrorPageCounted_ = false;
    std::string documentRequest_;
    std::string documentError_;
};

// --- Event arguments -------------------------------------------------------

class DevToolsResponse : public WebResourceResponse {
public:
    StreamRef body;
    int status = 200;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;
};

class RequestArgs : public WebResourceRequestedArgs {
public:
    explicit RequestArgs(std::u16string uri) : uri_(std::move(uri)) {}
    bool requestUri(std::u16string& uri) override {
        uri = uri_;
        return true;
    }
    void setResponse(ResponseRef response) override { response_ = std::move(response); }
    const ResponseRef& response() const { return response_; }

private:
    std::u16string uri_;
    ResponseRef response_;
};

class MessageArgs : public WebMessageReceivedArgs {
public:
    MessageArgs(std::string payload, std::string source) : payload_(std::move(payload)), source_(std::move(source)) {}
    HResult tryGetWebMessageAsString(std::u16string& text) override {
        text.clear();
        if (payload_.empty() || payload_[0] != 's') return kInvalidArgument;
        text = fromUtf8(std::string_view(payload_).substr(1));
        return kOk;
    }
    // The origin of the posting document followed by "/" (the browser tells
    // the execution context's origin, which a page cannot forge).
    std::u16string source() override { return fromUtf8(source_); }

private:
    std::string payload_;
    std::string source_;
};

class NavigationArgs : public NavigationCompletedArgs {
public:
    NavigationArgs(bool success, int status) : success_(success), status_(status) {}
    bool isSuccess() override { return success_; }
    int webErrorStatus() override { return status_; }

private:
    bool success_;
    int status_;
};

class FailureArgs : public ProcessFailedArgs {
public:
    FailureArgs(int kind, std::optional<ProcessFailedDetails> details) : kind_(kind), details_(std::move(details)) {}
    int processFailedKind() override { return kind_; }
    std::optional<ProcessFailedDetails> details() override { return details_; }

private:
    int kind_;
    std::optional<ProcessFailedDetails> details_;
};

// --- The interface objects -------------------------------------------------

class DevToolsSettings : public Settings {
public:
    explicit DevToolsSettings(std::shared_ptr<BrowserLink> link) : link_(std::move(link)) {}
    HResult setAreDefaultContextMenusEnabled(bool enabled) override { return apply(link_->settings.contextMenus, enabled); }
    HResult setAreDevToolsEnabled(bool enabled) override {
        link_->settings.devTools = enabled;
        return kOk;
    }
    // Chromium offers no control for its link-hover status bubble; the value
    // is kept, and the game shows no links.
    HResult setIsStatusBarEnabled(bool enabled) override {
        link_->settings.statusBar = enabled;
        return kOk;
    }
    HResult setIsWebMessageEnabled(bool enabled) override { return apply(link_->settings.webMessages, enabled); }
    bool hasVersion3() override { return true; }
    HResult setAreBrowserAcceleratorKeysEnabled(bool enabled) override {
        return apply(link_->settings.acceleratorKeys, enabled);
    }

private:
    HResult apply(bool& field, bool enabled) {
        field = enabled;
        return kOk;
    }
    std::shared_ptr<BrowserLink> link_;
};

class DevToolsView : public View {
public:
    explicit DevToolsView(std::shared_ptr<BrowserLink> link) : link_(std::move(link)) {}

    std::shared_ptr<Settings> settings() override { return std::make_shared<DevToolsSettings>(link_); }

    HResult navigate(std::u16string_view url) override {
        if (!link_->alive()) return kBrowserGone;
        link_->navigate(toUtf8(url));
        return kOk;
    }

    HResult addScriptToExecuteOnDocumentCreated(std::u16string_view script, ScriptAddedHandler completion) override {
        if (!link_->alive()) return kBrowserGone;
        link_->addDocumentScript(toUtf8(script), [completion = std::move(completion)](HResult result) {
            if (completion) completion(result);
        });
        return kOk;
    }

    HResult addWebResourceRequestedFilter(std::u16string_view uriPattern, ResourceContext) override {
        // Every resource kind: the Fetch pattern names no resource type.
        patterns_.push_back(toUtf8(uriPattern));
        link_->setFetchPatterns(patterns_);
        return kOk;
    }

    HResult addWebResourceRequested(ResourceRequestedHandler handler) override {
        resourceHandlers.push_back(std::move(handler));
        return kOk;
    }
    HResult addWebMessageReceived(WebMessageHandler handler) override {
        messageHandlers.push_back(std::move(handler));
        return kOk;
    }
    HResult addNavigationCompleted(NavigationCompletedHandler handler) override {
        navigationHandlers.push_back(std::move(handler));
        return kOk;
    }
    HResult addProcessFailed(ProcessFailedHandler handler) override {
        failureHandlers.push_back(std::move(handler));
        return kOk;
    }
    HResult addWindowCloseRequested(WindowCloseRequestedHandler handler) override {
        closeHandlers.push_back(std::move(handler));
        return kOk;
    }

    std::vector<ResourceRequestedHandler> resourceHandlers;
    std::vector<WebMessageHandler> messageHandlers;
    std::vector<NavigationCompletedHandler> navigationHandlers;
    std::vector<ProcessFailedHandler> failureHandlers;
    std::vector<WindowCloseRequestedHandler> closeHandlers;

private:
    std::shared_ptr<BrowserLink> link_;
    std::vector<std::string> patterns_;
};

class DevToolsController : public Controller {
public:
    DevToolsController(std::shared_ptr<BrowserLink> link, std::shared_ptr<DevToolsView> view)
        : link_(std::move(link)), view_(std::move(view)) {}
    bool hasVersion2() override { return true; }
    HResult setDefaultBackgroundColor(Color color) override {
        if (!link_->alive()) return kBrowserGone;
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

private:
    std::shared_ptr<BrowserLink> link_;
    std::shared_ptr<DevToolsView> view_;
};

class DevToolsEnvironment : public Environment {
public:
    explicit DevToolsEnvironment(std::shared_ptr<BrowserLink> link) : link_(std::move(link)) {}

    HResult browserVersionString(std::u16string& version) override {
        version = fromUtf8(link_->version());
        return version.empty() ? kFail : kOk;
    }

    HResult createController(NativeWindow parent, ControllerCompletion completion) override {
        if (!link_->alive()) return kBrowserGone;
        std::shared_ptr<BrowserLink> link = link_;
        link_->createPage(parent, [link, completion = std::move(completion)](HResult result, const std::string&) {
            if (failed(result)) {
                completion(result, nullptr);
                return;
            }
            auto view = std::make_shared<DevToolsView>(link);
            link->attachView(view);
            completion(kOk, std::make_shared<DevToolsController>(link, view));
        });
        return kOk;
    }

    ResponseRef createWebResourceResponse(StreamRef body, int statusCode, std::u16string_view reasonPhrase,
                                          std::u16string_view headers) override {
        auto response = std::make_shared<DevToolsResponse>();
        response->body = std::move(body);
        response->status = statusCode;
        response->reason = toUtf8(reasonPhrase);
        // "Name: value" lines, CR LF between them.
        const std::string block = toUtf8(headers);
        std::size_t at = 0;
        while (at < block.size()) {
            std::size_t end = block.find('\n', at);
            if (end == std::string::npos) end = block.size();
            std::string line = block.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos && colon > 0) {
                std::size_t valueAt = colon + 1;
                while (valueAt < line.size() && line[valueAt] == ' ') ++valueAt;
                response->headers.emplace_back(line.substr(0, colon), line.substr(valueAt));
            }
            at = end + 1;
        }
        return response;
    }

private:
    std::shared_ptr<BrowserLink> link_;
};

// --- Closing ---------------------------------------------------------------

// The threads that finish closed browsers. Never destroyed (a link released
// during exit may still add one); the process's normal exit joins them.
struct Reapers {
    std::mutex lock;
    std::vector<std::thread> threads;
};

Reapers& reapers() {
    static Reapers* holder = [] {
        std::atexit(waitForClosedBrowsers);
        return new Reapers;
    }();
    return *holder;
}

void reapBrowser(std::unique_ptr<BrowserProcess> process, unsigned waitMs) {
    if (!process) return;
    Reapers& holder = reapers();
    std::lock_guard<std::mutex> hold(holder.lock);
    holder.threads.emplace_back([process = std::move(process), waitMs]() mutable {
        process->waitForExit(waitMs);
        process->kill();
        process->waitForExit(2000);
        process->closePipe();
        process.reset();
    });
}

// --- BrowserLink -----------------------------------------------------------

void BrowserLink::start(EnvironmentCompletion completion) {
    pendingEnvironment_ = std::move(completion);
    connection_.setEventHandler([this](const std::string& method, const Value& params, const std::string& session) {
        onEvent(method, params, session);
    });
    watchPipe();
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    // The first answer completes the request.
    connection_.send("Browser.getVersion", {}, {}, [weak](const Value& result, const Value&) {
        auto self = weak.lock();
        if (!self || !self->pendingEnvironment_) return;
        std::string product = result["product"].asString();
        if (const std::size_t slash = product.find('/'); slash != std::string::npos) product.erase(0, slash + 1);
        self->version_ = product;
        self->finishEnvironment(result.isObject() ? kOk : kFail);
    });
    connection_.send("Target.setDiscoverTargets", object({{"discover", Value(true)}}));
    // The first tab is attached as soon as it exists, so that its session is
    // set up while the shell is still handling the environment.
    connection_.send("Target.setAutoAttach", object({{"autoAttach", Value(true)},
                                                     {"waitForDebuggerOnStart", Value(false)},
                                                     {"flatten", Value(true)}}));
    watchHelpers();
    firstAnswerTimer_ = loopHooks().startTimer(kFirstAnswerTimeoutMs, [weak] {
        auto self = weak.lock();
        if (!self || !self->pendingEnvironment_) return;
        self->firstAnswerTimer_ = 0;
        self->gone_ = true;
        self->process_->kill();
        self->finishEnvironment(kTimeout);
    });
}

// The browser's helpers are looked at twice a second: one that was there
// and is gone while the browser itself still runs has failed (the browser
// starts a new GPU process, which is watched in turn).
void BrowserLink::watchHelpers() {
    if (gone_) return;
    if (processRunning(process_->pid())) {
        std::map<int, int> now;
        for (const ChildProcess& child : descendantProcesses(process_->pid()))
            if (const int kind = helperKind(child); kind >= 0) now[child.pid] = kind;
        std::vector<int> ended;
        for (const auto& [pid, kind] : helpers_)
            if (!now.count(pid) && !processRunning(pid)) ended.push_back(kind);
        helpers_ = std::move(now);
        // Measured again after the scan: a browser that died meanwhile took them along.
        if (!ended.empty() && processRunning(process_->pid()))
            if (auto target = view())
                for (const int kind : ended) {
                    FailureArgs args(kind, std::nullopt);
                    for (auto& handler : std::vector<ProcessFailedHandler>(target->failureHandlers)) handler(args);
                }
    }
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    loopHooks().startTimer(kHelperWatchMs, [weak] {
        if (auto self = weak.lock()) self->watchHelpers();
    });
}

void BrowserLink::finishEnvironment(HResult result) {
    if (!pendingEnvironment_) return;
    if (firstAnswerTimer_) loopHooks().cancelTimer(firstAnswerTimer_);
    firstAnswerTimer_ = 0;
    EnvironmentCompletion completion = std::move(pendingEnvironment_);
    pendingEnvironment_ = nullptr;
    if (failed(result)) completion(result, nullptr);
    else completion(kOk, std::make_shared<DevToolsEnvironment>(shared_from_this()));
}

void BrowserLink::watchPipe() {
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    watching_ = true;
    loopHooks().watch(process_->readDescriptor(), [weak](short) {
        if (auto self = weak.lock()) self->onReadable();
    });
}

void BrowserLink::onReadable() {
    // Holds the link while handlers run: one of them may drop the last outside reference.
    std::shared_ptr<BrowserLink> hold = shared_from_this();
    std::vector<unsigned char> bytes;
    const bool open = process_->readAvailable(bytes);
    if (!bytes.empty()) connection_.receive(bytes.data(), bytes.size());
    if (!open || connection_.broken()) onBrowserGone();
}

void BrowserLink::onBrowserGone() {
    if (gone_ && !watching_) return;
    gone_ = true;
    if (watching_) {
        loopHooks().unwatch(process_->readDescriptor());
        watching_ = false;
    }
    const bool pipeBroken = connection_.broken();
    connection_.closeAll();
    // A browser that writes what is no DevTools message is no browser to keep.
    if (pipeBroken) process_->kill();
    ProcessExit exit = process_->waitForExit(pipeBroken ? 2000 : 500);
    if (!exit.exited) {
        process_->kill();
        exit = process_->waitForExit(2000);
    }
    process_->closePipe();
    if (pendingEnvironment_) {
        finishEnvironment(kFail);
        return;
    }
    if (exitReported_) return;
    exitReported_ = true;
    auto target = view();
    if (!target) return;
    ProcessFailedDetails details;
    details.reason = exit.signaled ? (exit.code == SIGKILL || exit.code == SIGTERM ? kReasonTerminated : kReasonCrashed)
                                   : kReasonUnexpected;
    details.exitCode = exit.signaled ? 128 + exit.code : exit.code;
    std::string description = "browser process " + std::to_string(process_->pid());
    description += exit.signaled ? ", ended by signal " + std::to_string(exit.code)
                                 : ", exit status " + std::to_string(exit.code);
    details.description = fromUtf8(description);
    FailureArgs args(kKindBrowserExited, details);
    for (auto& handler : std::vector<ProcessFailedHandler>(target->failureHandlers)) handler(args);
}

void BrowserLink::shutDown() {
    if (watching_) {
        loopHooks().unwatch(process_->readDescriptor());
        watching_ = false;
    }
    if (!gone_) {
        gone_ = true;
        connection_.send("Browser.close");
    }
    // The close finishes beside the shell's own shutdown: a bounded wait for
    // the browser to end by itself, then its whole process group is killed.
    reapBrowser(std::move(process_), kCloseWaitMs);
}

void BrowserLink::createPage(NativeWindow parent, std::function<void(HResult, const std::string&)> done) {
    parent_ = parent;
    // The browser's window appears a little after its first answer: it is
    // looked for beside the attach and taken in whenever it shows, with the
    // bounds and visibility asked for until then.
    searchWindow(parent, 0);
    if (pageReady_) {
        done(kOk, pageSession_);
        return;
    }
    pendingPage_.push_back(std::move(done));
    // Should the first tab not have been attached by itself, it is looked up.
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    loopHooks().startTimer(kAutoAttachWaitMs, [weak, parent] {
        auto self = weak.lock();
        if (!self || !self->pageSession_.empty() || self->pendingPage_.empty()) return;
        self->findPageTarget(parent, 0, [weak](HResult result, const std::string&) {
            if (auto self = weak.lock()) self->pageSetUp(result);
        });
    });
}

void BrowserLink::adoptPage(const std::string& targetId, const std::string& session) {
    pageTargetId_ = targetId;
    pageSession_ = session;
    setUpSession(session, false);
    focusPage();
    // The session runs its commands in order: whatever the shell sends next
    // comes after the set-up, so the controller need not wait for the
    // renderer to answer it.
    pageSetUp(kOk);
}

void BrowserLink::pageSetUp(HResult result) {
    if (!failed(result)) pageReady_ = true;
    std::vector<std::function<void(HResult, const std::string&)>> waiting;
    waiting.swap(pendingPage_);
    for (auto& done : waiting) done(result, pageSession_);
}

void BrowserLink::findPageTarget(NativeWindow parent, int attempt, std::function<void(HResult, const std::string&)> done) {
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    connection_.send("Target.getTargets", {}, {}, [weak, parent, attempt, done](const Value& result, const Value& error) {
        auto self = weak.lock();
        if (!self) return;
        std::string targetId;
        for (const Value& info : result["targetInfos"].items())
            if (info["type"].asString() == "page" && info["url"].asString().rfind("devtools://", 0) != 0) {
                targetId = info["targetId"].asString();
                break;
            }
        if (targetId.empty()) {
            // The first tab may still be on its way.
            if (error.isNull() && attempt < 100) {
                loopHooks().startTimer(50, [weak, parent, attempt, done] {
                    if (auto self = weak.lock()) self->findPageTarget(parent, attempt + 1, done);
                });
                return;
            }
            done(error.isNull() ? kFail : kBrowserGone, {});
            return;
        }
        self->pageTargetId_ = targetId;
        self->connection_.send(
            "Target.attachToTarget", object({{"targetId", Value(targetId)}, {"flatten", Value(true)}}), {},
            [weak, done](const Value& attached, const Value&) {
                auto self = weak.lock();
                if (!self || !self->pageSession_.empty()) return;
                const std::string session = attached["sessionId"].asString();
                if (session.empty()) {
                    done(kFail, {});
                    return;
                }
                self->adoptPage(self->pageTargetId_, session);
            });
    });
}

void BrowserLink::setUpSession(const std::string& session, bool frame) {
    connection_.send("Page.enable", {}, session);
    connection_.send("Runtime.enable", {}, session);
    connection_.send("Inspector.enable", {}, session);
    // The page's own document loads and their failures (no bodies kept):
    // a document that fails commits an error page whose load is no success.
    if (!frame)
        connection_.send("Network.enable",
                         object({{"maxTotalBufferSize", Value(0)}, {"maxResourceBufferSize", Value(0)}}), session);
    connection_.send("Runtime.addBinding", object({{"name", Value(kBindingName)}}), session);
    connection_.send("Target.setAutoAttach",
                     object({{"autoAttach", Value(true)}, {"waitForDebuggerOnStart", Value(true)}, {"flatten", Value(true)}}),
                     session);
    if (frame) {
        // A frame attached later gets the same bridge first, then the scripts.
        if (!bridgeSource_.empty())
            connection_.send("Page.addScriptToEvaluateOnNewDocument", object({{"source", Value(bridgeSource_)}}), session);
        for (const std::string& source : documentScripts_)
            connection_.send("Page.addScriptToEvaluateOnNewDocument", object({{"source", Value(source)}}), session);
        if (!fetchPatterns_.empty()) {
            Value patterns = Value::array();
            for (const std::string& pattern : fetchPatterns_)
                patterns.push(object({{"urlPattern", Value(pattern)}, {"requestStage", Value("Request")}}));
            connection_.send("Fetch.enable", object({{"patterns", patterns}}), session);
        }
    }
}

void BrowserLink::searchWindow(NativeWindow parent, std::uint64_t quickUntil) {
    _XDisplay* display = loopHooks().display ? loopHooks().display() : nullptr;
    // Without a display (headless) there is no window to take in.
    if (!display || !parent || gone_) return;
    const std::uint64_t now = tickCount64();
    if (quickUntil == 0) quickUntil = now + kQuickSearchMs;
    // The browser's window is looked for again and again: it appears a little
    // after the first answer, a window manager that saw its first map may take
    // it into a frame of its own after we took it in, and the browser may
    // replace it. Each time it is not our child it is taken (back) in.
    const std::uint64_t window = x11embed::findBrowserWindow(display, process_->pid());
    if (window && (window != nativeWindow_ || !x11embed::isChildOf(display, window, parent))) {
        nativeWindow_ = window;
        x11embed::embedInto(display, window, parent, bounds_);
        if (!visible_) x11embed::setVisible(display, window, false);
        keepShortcuts();
        static bool observing = false;
        static std::weak_ptr<BrowserLink> focusTarget;
        focusTarget = weak_from_this();
        if (!observing && loopHooks().observeX) {
            observing = true;
            // Keyboard focus that reaches the game window goes on to the page.
            loopHooks().observeX([](const void* event) {
                auto self = focusTarget.lock();
                if (self && self->nativeWindow_ && x11embed::isFocusInOf(event, self->parent_)) self->focusPage();
            });
        }
        focusPage();
    } else if (window) {
        // A browser in kiosk mode that finds no window manager to make it full
        // screen falls back to a size of its own: it fills the game window.
        if (bounds_.right > bounds_.left && !x11embed::hasBounds(display, window, bounds_))
            x11embed::moveResize(display, window, bounds_);
        // The browser may withdraw its window while it is being taken in (it
        // saw the unmap that let a window manager go of it): show it again.
        if (visible_ && !x11embed::isMapped(display, window)) x11embed::setVisible(display, window, true);
    }
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    loopHooks().startTimer(now < quickUntil ? 20 : 1000, [weak, parent, quickUntil] {
        if (auto self = weak.lock()) self->searchWindow(parent, quickUntil);
    });
}

// Chromium takes keys only while its window counts as active, which X
// focus alone does not make it: a window it was told to give up (as while
// it was being taken in) ignores the keyboard until it is activated again.
// The tab is brought to the front (which activates its window) and the X
// focus is handed to that window.
void BrowserLink::focusPage() {
    _XDisplay* display = loopHooks().display ? loopHooks().display() : nullptr;
    if (!display || !nativeWindow_ || gone_) return;
    if (!pageSession_.empty()) connection_.send("Page.bringToFront", {}, pageSession_);
    x11embed::focus(display, nativeWindow_);
}

// Once the settings are final (the bridge is built from them) and for each
// window the browser shows, its shortcuts are kept from it when accelerator
// keys are off.
void BrowserLink::keepShortcuts() {
    _XDisplay* display = loopHooks().display ? loopHooks().display() : nullptr;
    if (!display || !nativeWindow_ || !bridgeAdded_ || settings.acceleratorKeys || shortcutsKeptFrom_ == nativeWindow_)
        return;
    shortcutsKeptFrom_ = nativeWindow_;
    x11embed::grabBrowserShortcuts(display, nativeWindow_, settings.devTools);
}

// Any other tab, window or pop-up is closed as it appears, and the page gets
// the keyboard back; developer tools stay when they are on.
void BrowserLink::closeStrayTarget(const Value& info) {
    const std::string type = info["type"].asString();
    const std::string targetId = info["targetId"].asString();
    if (pageTargetId_.empty() || targetId == pageTargetId_) return;
    const bool devToolsWindow = info["url"].asString().rfind("devtools://", 0) == 0;
    if (devToolsWindow ? settings.devTools : type != "page") return;
    if (!strayTargets_.insert(targetId).second) return;
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    connection_.send("Target.closeTarget", object({{"targetId", Value(targetId)}}), {},
                     [weak](const Value&, const Value&) {
                         if (auto self = weak.lock()) self->focusPage();
                     });
}

void BrowserLink::setBounds(Rect bounds) {
    bounds_ = bounds;
    if (nativeWindow_ && loopHooks().display) x11embed::moveResize(loopHooks().display(), nativeWindow_, bounds);
}

void BrowserLink::setVisible(bool visible) {
    visible_ = visible;
    if (nativeWindow_ && loopHooks().display) x11embed::setVisible(loopHooks().display(), nativeWindow_, visible);
}

void BrowserLink::sendEverywhere(const std::string& method, const Value& params) {
    if (!pageSession_.empty()) connection_.send(method, params, pageSession_);
    for (const std::string& session : frameSessions_) connection_.send(method, params, session);
}

void BrowserLink::ensureBridge() {
    if (bridgeAdded_) return;
    bridgeAdded_ = true;
    // Built from the settings as they are when the first script or
    // navigation comes, which is after the set-up has applied them all.
    std::string config = "{ binding: '";
    config += kBindingName;
    config += "', webMessages: ";
    config += settings.webMessages ? "true" : "false";
    config += ", contextMenus: ";
    config += settings.contextMenus ? "true" : "false";
    config += ", acceleratorKeys: ";
    config += settings.acceleratorKeys ? "true" : "false";
    config += " }";
    std::string source = bridgeScriptTemplate();
    const std::string marker = "/*QUILLORA_BRIDGE_CONFIG*/";
    if (const std::size_t at = source.find(marker); at != std::string::npos) {
        const std::size_t end = source.find(';', at);
        source.replace(at, end - at, config);
    }
    bridgeSource_ = source;
    keepShortcuts();
    sendEverywhere("Page.addScriptToEvaluateOnNewDocument", object({{"source", Value(bridgeSource_)}}));
}

void BrowserLink::addDocumentScript(const std::string& source, std::function<void(HResult)> done) {
    ensureBridge();
    documentScripts_.push_back(source);
    for (const std::string& session : frameSessions_)
        connection_.send("Page.addScriptToEvaluateOnNewDocument", object({{"source", Value(source)}}), session);
    connection_.send("Page.addScriptToEvaluateOnNewDocument", object({{"source", Value(source)}}), pageSession_,
                     [done](const Value& result, const Value& error) {
                         done(error.isNull() && !result["identifier"].asString().empty() ? kOk : kFail);
                     });
}

void BrowserLink::setFetchPatterns(const std::vector<std::string>& patterns) {
    fetchPatterns_ = patterns;
    Value list = Value::array();
    for (const std::string& pattern : patterns)
        list.push(object({{"urlPattern", Value(pattern)}, {"requestStage", Value("Request")}}));
    sendEverywhere("Fetch.enable", object({{"patterns", list}}));
}

void BrowserLink::navigate(const std::string& url) {
    ensureBridge();
    navigationStarted_ = true;
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    connection_.send("Page.navigate", object({{"url", Value(url)}}), pageSession_,
                     [weak](const Value& result, const Value& error) {
                         auto self = weak.lock();
                         if (!self) return;
                         self->firstNavigationAnswered_ = true;
                         const std::string errorText = result["errorText"].asString();
                         if (error.isNull() && errorText.empty()) return; // the load event reports success
                         if (self->firstFailureReported_) return; // its error page came first
                         // Chromium goes on to load its error page (not for a cancelled
                         // navigation); that load is no success.
                         if (!errorText.empty() && errorText != "net::ERR_ABORTED") {
                             ++self->loadsToIgnore_;
                             self->firstErrorPageCounted_ = true;
                         }
                         self->reportNavigation(false, webErrorStatusFor(errorText));
                     });
}

void BrowserLink::reportNavigation(bool success, int status) {
    auto target = view();
    if (!target) return;
    NavigationArgs args(success, status);
    for (auto& handler : std::vector<NavigationCompletedHandler>(target->navigationHandlers)) handler(args);
}

// A main-frame document that failed (a missing file, a host that resolves
// nowhere) commits Chromium's error page, which names the address it could
// not reach: that navigation failed, with the error its document request had.
void BrowserLink::onFrameNavigated(const Value& frame) {
    if (!navigationStarted_ || !frame["parentId"].asString().empty()) return;
    if (frame["unreachableUrl"].asString().empty()) return;
    if (firstErrorPageCounted_) {
        // The reply told the first navigation's failure and counted this load.
        firstErrorPageCounted_ = false;
        return;
    }
    ++loadsToIgnore_;
    if (!firstNavigationAnswered_) firstFailureReported_ = true;
    reportNavigation(false, webErrorStatusFor(documentError_));
}

void BrowserLink::raiseClose() {
    if (closeRaised_) return;
    closeRaised_ = true;
    auto target = view();
    if (!target) return;
    for (auto& handler : std::vector<WindowCloseRequestedHandler>(target->closeHandlers)) handler();
}

void BrowserLink::onEvent(const std::string& method, const Value& params, const std::string& session) {
    if (method == "Fetch.requestPaused") {
        onRequestPaused(params, session);
    } else if (method == "Runtime.bindingCalled") {
        onBindingCalled(params, session);
    } else if (method == "Runtime.executionContextCreated") {
        const Value& context = params["context"];
        ExecutionContext entry;
        entry.origin = context["origin"].asString();
        entry.frameId = context["auxData"]["frameId"].asString();
        entry.isDefault = context["auxData"]["isDefault"].asBool();
        contexts_[session][context["id"].asInt()] = entry;
    } else if (method == "Runtime.executionContextDestroyed") {
        contexts_[session].erase(params["executionContextId"].asInt());
    } else if (method == "Runtime.executionContextsCleared") {
        contexts_[session].clear();
    } else if (method == "Page.loadEventFired") {
        if (session != pageSession_) return;
        focusPage();
        if (!navigationStarted_) return;
        if (loadsToIgnore_ > 0) {
            --loadsToIgnore_;
            return;
        }
        reportNavigation(true, 0);
    } else if (method == "Page.frameNavigated") {
        if (session == pageSession_) onFrameNavigated(params["frame"]);
    } else if (method == "Network.requestWillBeSent") {
        if (session == pageSession_ && params["type"].asString() == "Document" &&
            params["frameId"].asString() == pageTargetId_) {
            documentRequest_ = params["requestId"].asString();
            documentError_.clear();
        }
    } else if (method == "Network.loadingFailed") {
        if (session == pageSession_ && params["requestId"].asString() == documentRequest_ && documentError_.empty())
            documentError_ = params["errorText"].asString();
    } else if (method == "Inspector.targetCrashed") {
        // Every session on the crashed target hears it: only ours count.
        if (session != pageSession_ && !frameSessions_.count(session)) return;
        auto target = view();
        if (!target) return;
        // DevTools tells no exit code or reason for a renderer: the event
        // comes without the second interface version.
        FailureArgs args(session == pageSession_ ? kKindRenderExited : kKindFrameRenderExited, std::nullopt);
        for (auto& handler : std::vector<ProcessFailedHandler>(target->failureHandlers)) handler(args);
    } else if (method == "Target.attachedToTarget") {
        onAttached(params, session);
    } else if (method == "Target.detachedFromTarget") {
        const std::string detached = params["sessionId"].asString();
        frameSessions_.erase(detached);
        contexts_.erase(detached);
        if (!pageSession_.empty() && detached == pageSession_) raiseClose();
    } else if (method == "Target.targetDestroyed") {
        const std::string targetId = params["targetId"].asString();
        if (!pageTargetId_.empty() && targetId == pageTargetId_) raiseClose();
        strayTargets_.erase(targetId);
    } else if (method == "Target.targetCreated" || method == "Target.targetInfoChanged") {
        closeStrayTarget(params["targetInfo"]);
    }
}

void BrowserLink::onAttached(const Value& params, const std::string& parent) {
    const std::string session = params["sessionId"].asString();
    if (session.empty()) return;
    const std::string type = params["targetInfo"]["type"].asString();
    if (parent.empty()) {
        // Attached by the browser-wide auto-attach: the first tab is the page.
        const std::string url = params["targetInfo"]["url"].asString();
        if (type == "page" && pageSession_.empty() && url.rfind("devtools://", 0) != 0)
            adoptPage(params["targetInfo"]["targetId"].asString(), session);
        return;
    }
    if (type == "iframe") {
        frameSessions_.insert(session);
        setUpSession(session, true);
    }
    connection_.send("Runtime.runIfWaitingForDebugger", {}, session);
}

void BrowserLink::onRequestPaused(const Value& params, const std::string& session) {
    const std::string requestId = params["requestId"].asString();
    if (requestId.empty()) return;
    const Value& request = params["request"];
    const std::string uri = request["url"].asString() + request["urlFragment"].asString();
    auto target = view();
    ResponseRef response;
    if (target) {
        RequestArgs args(fromUtf8(uri));
        for (auto& handler : std::vector<ResourceRequestedHandler>(target->resourceHandlers)) {
            handler(args);
            if (args.response()) response = args.response();
        }
    }
    auto* answer = dynamic_cast<DevToolsResponse*>(response.get());
    if (!answer || !answer->body) {
        // As an unresolvable host would, without asking the network.
        connection_.send("Fetch.failRequest",
                         object({{"requestId", Value(requestId)}, {"errorReason", Value("NameNotResolved")}}), session);
        return;
    }
    Value headers = Value::array();
    for (const auto& [name, value] : answer->headers)
        headers.push(object({{"name", Value(name)}, {"value", Value(value)}}));
    answer->body->seek(0);
    Value fulfil = object({{"requestId", Value(requestId)},
                           {"responseCode", Value(answer->status)},
                           {"responseHeaders", headers}});
    if (!answer->reason.empty()) fulfil.set("responsePhrase", Value(answer->reason));
    fulfil.set("body", Value::binary(readAll(*answer->body)));
    connection_.send("Fetch.fulfillRequest", std::move(fulfil), session);
}

void BrowserLink::onBindingCalled(const Value& params, const std::string& session) {
    if (params["name"].asString() != kBindingName) return;
    const std::string& payload = params["payload"].asString();
    if (payload.empty()) return;
    const auto contexts = contexts_.find(session);
    if (contexts == contexts_.end()) return;
    const auto context = contexts->second.find(params["executionContextId"].asInt());
    if (context == contexts->second.end()) return;
    if (payload == "c") {
        // Only the top document of the page may close the window.
        if (session == pageSession_ && context->second.isDefault && context->second.frameId == pageTargetId_) raiseClose();
        return;
    }
    auto target = view();
    if (!target || !settings.webMessages) return;
    MessageArgs args(payload, context->second.origin + "/");
    for (auto& handler : std::vector<WebMessageHandler>(target->messageHandlers)) handler(args);
}

std::vector<std::string> splitArguments(std::u16string_view text) {
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(u' ', at), text.size());
        if (end > at) arguments.push_back(toUtf8(text.substr(at, end - at)));
        at = end + 1;
    }
    return arguments;
}

} // namespace

void waitForClosedBrowsers() {
    std::vector<std::thread> threads;
    {
        Reapers& holder = reapers();
        std::lock_guard<std::mutex> hold(holder.lock);
        threads.swap(holder.threads);
    }
    for (std::thread& thread : threads)
        if (thread.joinable()) thread.join();
}

std::vector<std::string> browserLaunchArguments(std::u16string_view userDataFolder, const EnvironmentOptions& options) {
    std::vector<std::string> arguments;
    for (std::string& argument : splitArguments(options.additionalBrowserArguments)) {
        // Everything the page needs is same-origin: turning the browser's
        // same-origin checks off would only open it to other origins.
        if (argument == "--disable-web-security") continue;
        arguments.push_back(std::move(argument));
    }
    if (!userDataFolder.empty()) arguments.push_back("--user-data-dir=" + toUtf8(userDataFolder));
    // The pipe only: a debugging port would let any local process drive the browser.
    arguments.push_back("--remote-debugging-pipe=cbor");
    arguments.push_back("--no-first-run");
    arguments.push_back("--no-default-browser-check");
    arguments.push_back("--ozone-platform=x11");
    if (::geteuid() == 0) arguments.push_back("--no-sandbox");
    arguments.push_back("about:blank");
    return arguments;
}

} // namespace devtools

HResult createEnvironmentWithOptions(std::u16string_view, std::u16string_view userDataFolder,
                                     const EnvironmentOptions& options, EnvironmentCompletion completion) {
    const std::string program = devtools::findBrowserOnPath();
    if (program.empty()) return kFileNotFound;
    // The browser's own temporary files (its singleton socket folder, for
    // one) go inside the data folder, which the shell removes at every exit,
    // so that a browser that had to be killed leaves nothing behind.
    std::vector<std::string> settings;
    // Only where the browser's socket path still fits a Unix socket address.
    const std::string temporary = toUtf8(userDataFolder) + "/tmp";
    if (!userDataFolder.empty() && temporary.size() + sizeof("/org.chromium.Chromium.XXXXXX/SingletonSocket") < 100) {
        std::error_code ignored;
        std::filesystem::create_directories(temporary, ignored);
        settings.push_back("TMPDIR=" + temporary);
    }
    // The browser's crash database and GTK's settings cache go to the user's
    // ~/.config and ~/.cache whatever --user-data-dir says (--crash-dumps-dir
    // does not move the database): point those folders into the data folder
    // too, and keep GTK's settings in memory.
    if (!userDataFolder.empty()) {
        const std::string data = toUtf8(userDataFolder);
        settings.push_back("XDG_CONFIG_HOME=" + data + "/config");
        settings.push_back("XDG_CACHE_HOME=" + data + "/cache");
        settings.push_back("XDG_DATA_HOME=" + data + "/share");
        settings.push_back("GSETTINGS_BACKEND=memory");
    }
    auto process = std::make_unique<devtools::BrowserProcess>(
        program, devtools::browserLaunchArguments(userDataFolder, options), settings);
    if (!process->valid()) return kFail;
    auto link = std::make_shared<devtools::BrowserLink>(std::move(process));
    // Until the first answer hands the link to the environment, the layer
    // holds it (and a process that ends with it still takes the browser along).
    static std::set<std::shared_ptr<devtools::BrowserLink>> starting;
    starting.insert(link);
    link->start([link, completion = std::move(completion)](HResult result, EnvironmentRef environment) mutable {
        std::shared_ptr<devtools::BrowserLink> keep = link;
        link.reset();
        starting.erase(keep);
        return completion(result, std::move(environment));
    });
    return kOk;
}

bool waitForBrowsersToEnd() {
    devtools::waitForClosedBrowsers();
    return devtools::runningBrowserProcesses() == 0;
}

HResult availableBrowserVersionString(std::u16string_view, std::u16string& version) {
    version.clear();
    const std::string program = devtools::findBrowserOnPath();
    if (program.empty()) return kFileNotFound;
    const std::string text = devtools::browserVersionFromProgram(program);
    if (text.empty()) return kFail;
    version = fromUtf8(text);
    return kOk;
}
