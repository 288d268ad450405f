// The portable DevTools core: the browser platform interface over a
// Chromium-family browser driven on the DevTools pipe (CBOR). One
// BrowserLink per started browser routes the browser's replies and events
// by session id to the part that handles them; the environment, controller
// and view share it (interface_objects.cpp), and the last of them to go
// closes the browser. Events reach the view's handlers on the main thread.
//
// The core implements:
//   - the environment: the first answer on the pipe completes the request,
//     a browser that exits first or never answers fails it (this file);
//   - targets, sessions, frames and execution contexts, and closing every
//     tab or pop-up other than the page (page_target.cpp);
//   - the bridge script and the shell's scripts on every document of every
//     session (document_scripts.cpp);
//   - the resource filter and the resource-requested event over Fetch
//     interception (fetch_interception.cpp);
//   - web messages over a binding (bindings.cpp);
//   - navigation completed, with failures and their web error status
//     (navigation.cpp);
//   - process-failed events (process_failures.cpp);
//   - downloads refused, dialogs answered, permission requests noted and the
//     game loaded again after its renderer ends (page_guards.cpp);
//   - the browser's window in the game window (page_window.cpp).
// Behind it four platform pieces: the browser process (browser_process.h),
// the pipe reader (pipe_reader.h), the window embedder
// (browser/window_embedder.h) and the browser locator (browser_locator.h),
// chosen by the platform's entry file (devtools_entry_linux.cpp).
//
// What Chromium cannot give, and what the core does instead:
//   - no status bar switch: the setting is kept and changes nothing;
//   - no accelerator-key switch: the window embedder keeps the browser's
//     shortcuts from its window, the bridge script cancels the page ones;
//   - focus alone does not give Chromium the keyboard: the tab is brought to
//     the front and the focus handed to its window whenever it should have it;
//   - no event for a failed navigation: the error page that commits names the
//     address, and the document request's failure gives the status;
//   - no event for GPU and lasting utility process failures: the helpers are
//     watched twice a second; renderer failures tell no reason or exit code;
//   - no streamed response body: a body goes to the browser in one message,
//     read from its file a slice at a time as the pipe takes it (where the
//     process can; else read whole in steps off the loop's turn), a Range
//     answered with a part of at most a slice (206, or 416 past the end), a
//     whole body bounded by what the browser takes in one message
//     (fetch_interception.cpp).
#include "browser/devtools/protocol/browser_link.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "browser/devtools/protocol/interface_objects.h"
#include "browser/devtools/process/loop_access.h"
#include "browser/devtools/protocol/started_version.h"

namespace devtools {

namespace {

constexpr HResult kTimeout = static_cast<HResult>(0x800705B4);
constexpr unsigned kFirstAnswerTimeoutMs = 30000;
// A browser ends about 300 ms after its close command; it writes its storage
// out on the way, so it gets ample time before it is killed.
constexpr unsigned kCloseWaitMs = 3000;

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

}  // namespace

Value object(std::initializer_list<std::pair<const char*, Value>> members) {
    Value value = Value::object();
    for (const auto& [key, member] : members) value.set(key, member);
    return value;
}

void reapBrowser(std::unique_ptr<BrowserProcess> process, unsigned waitMs, std::function<void()> ended) {
    if (!process) {
        if (ended) loop::post(std::move(ended));
        return;
    }
    Reapers& holder = reapers();
    std::lock_guard<std::mutex> hold(holder.lock);
    holder.threads.emplace_back([process = std::move(process), waitMs, ended = std::move(ended)]() mutable {
        // What is still queued (the close command last) goes out first.
        process->drain(waitMs);
        const ProcessExit exit = process->waitForExit(waitMs);
        noteBrowserEnd(exit.exited && !exit.signaled && exit.code == 0);
        process->kill();
        process->waitForExit(2000);
        process->closePipe();
        process.reset();
        if (ended) loop::post(std::move(ended));
    });
}

namespace {

struct BrowserEnds {
    std::atomic<int> clean {0};
    std::atomic<int> other {0};
};

BrowserEnds& browserEnds() {
    static BrowserEnds ends;
    return ends;
}

}  // namespace

void noteBrowserEnd(bool closedCleanly) {
    ++(closedCleanly ? browserEnds().clean : browserEnds().other);
}

bool allBrowsersClosedCleanly() {
    return browserEnds().clean > 0 && browserEnds().other == 0;
}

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

BrowserLink::BrowserLink(std::unique_ptr<BrowserProcess> process, std::unique_ptr<PipeReader> reader,
                         std::unique_ptr<WindowEmbedder> embedder)
    : process_(std::move(process)), reader_(std::move(reader)), embedder_(std::move(embedder)),
      // A message the pipe does not take at once waits in the process's
      // queue: writing never stops the loop.
      connection_([this](std::vector<unsigned char> bytes) { return process_ && process_->write(std::move(bytes)); },
                  [this](std::vector<std::vector<unsigned char>> parts) {
                      return process_ && process_->write(std::move(parts));
                  },
                  [this](std::vector<unsigned char> head, StreamedBody body, std::vector<unsigned char> tail) {
                      return process_ && process_->write(std::move(head), std::move(body), std::move(tail));
                  }) {}

void BrowserLink::start(EnvironmentCompletion completion) {
    pendingEnvironment_ = std::move(completion);
    connection_.setEventHandler([this](const std::string& method, const Value& params, const std::string& session) {
        onEvent(method, params, session);
    });
    connection_.setSkippedHandler([this](const std::vector<unsigned char>& head,
                                         const std::vector<unsigned char>& tail) { onSkipped(head, tail); });
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    reading_ = true;
    reader_->start([weak](const unsigned char* bytes, std::size_t size, bool open) {
        if (auto self = weak.lock()) self->onPipe(bytes, size, open);
    });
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
    connection_.send(
        "Target.setAutoAttach",
        object({{"autoAttach", Value(true)}, {"waitForDebuggerOnStart", Value(false)}, {"flatten", Value(true)}}));
    refuseDownloads();
    watchHelpers();
    firstAnswerTimer_ = loop::startTimer(kFirstAnswerTimeoutMs, [weak] {
        auto self = weak.lock();
        if (!self || !self->pendingEnvironment_) return;
        self->firstAnswerTimer_ = 0;
        self->gone_ = true;
        self->process_->kill();
        self->finishEnvironment(kTimeout);
    });
}

void BrowserLink::finishEnvironment(HResult result) {
    if (!pendingEnvironment_) return;
    if (firstAnswerTimer_) loop::cancelTimer(firstAnswerTimer_);
    firstAnswerTimer_ = 0;
    EnvironmentCompletion completion = std::move(pendingEnvironment_);
    pendingEnvironment_ = nullptr;
    noteBrowserStarted(failed(result) ? std::string() : version_);
    if (failed(result))
        completion(result, nullptr);
    else
        completion(kOk, makeEnvironment(shared_from_this()));
}

void BrowserLink::onPipe(const unsigned char* bytes, std::size_t size, bool open) {
    // Holds the link while handlers run: one of them may drop the last outside reference.
    std::shared_ptr<BrowserLink> hold = shared_from_this();
    if (size) connection_.receive(bytes, size);
    if (!open || connection_.broken()) onBrowserGone();
}

// Stops reading and tells the browser to close, once.
void BrowserLink::stopAndClose() {
    if (reading_) {
        reader_->stop();
        reading_ = false;
    }
    if (!gone_) {
        gone_ = true;
        connection_.send("Browser.close");
    }
}

void BrowserLink::shutDown() {
    if (!process_) return;
    stopAndClose();
    // The close finishes beside the shell's own shutdown: a bounded wait for
    // the browser to end by itself, then its whole process group is killed.
    reap(kCloseWaitMs);
}

void BrowserLink::closeThen(std::function<void()> done) {
    // Out of the parent first: a parent's destruction would destroy the
    // browser's window under it, before it could write its storage out.
    if (window_.window) embedder_->release(window_.window);
    window_.window = 0;
    if (!process_) {
        loop::post(std::move(done));
        return;
    }
    stopAndClose();
    process_->leaveLoop();
    reapBrowser(std::move(process_), kCloseWaitMs, std::move(done));
}

void BrowserLink::abandon() {
    if (firstAnswerTimer_) loop::cancelTimer(firstAnswerTimer_);
    firstAnswerTimer_ = 0;
    // The completion holds the link: dropping it ends their cycle. A report
    // still waiting for this start's version asks the program itself.
    if (pendingEnvironment_) noteBrowserStarted(std::string());
    pendingEnvironment_ = nullptr;
    if (!process_) return;
    if (reading_) {
        reader_->stop();
        reading_ = false;
    }
    gone_ = true;
    reap(0);
}

void BrowserLink::reap(unsigned waitMs) {
    // After the last send: what is still queued goes out with the reaper.
    process_->leaveLoop();
    reapBrowser(std::move(process_), waitMs);
}

// The events the core follows, each to the member of the part that handles it.
const std::map<std::string, BrowserLink::EventHandler>& BrowserLink::eventTable() {
    static const std::map<std::string, EventHandler> table = {
        {"Fetch.requestPaused", &BrowserLink::onRequestPaused},
        {"Runtime.bindingCalled", &BrowserLink::onBindingCalled},
        {"DOMStorage.domStorageItemAdded", &BrowserLink::onStorageItemSet},
        {"DOMStorage.domStorageItemUpdated", &BrowserLink::onStorageItemSet},
        {"DOMStorage.domStorageItemRemoved", &BrowserLink::onStorageItemRemoved},
        {"DOMStorage.domStorageItemsCleared", &BrowserLink::onStorageCleared},
        {"Runtime.executionContextCreated", &BrowserLink::onContextCreated},
        {"Runtime.executionContextDestroyed", &BrowserLink::onContextDestroyed},
        {"Runtime.executionContextsCleared", &BrowserLink::onContextsCleared},
        {"Page.loadEventFired", &BrowserLink::onLoadEvent},
        {"Page.frameNavigated", &BrowserLink::onFrameNavigated},
        {"Network.requestWillBeSent", &BrowserLink::onRequestWillBeSent},
        {"Network.loadingFailed", &BrowserLink::onLoadingFailed},
        {"Inspector.targetCrashed", &BrowserLink::onTargetCrashed},
        {"Page.javascriptDialogOpening", &BrowserLink::onDialogOpening},
        {"Browser.downloadWillBegin", &BrowserLink::onDownloadWillBegin},
        {"Target.attachedToTarget", &BrowserLink::onAttached},
        {"Target.detachedFromTarget", &BrowserLink::onDetached},
        {"Target.targetDestroyed", &BrowserLink::onTargetDestroyed},
        {"Target.targetCreated", &BrowserLink::onTargetInfo},
        {"Target.targetInfoChanged", &BrowserLink::onTargetInfo},
    };
    return table;
}

void BrowserLink::onEvent(const std::string& method, const Value& params, const std::string& session) {
    const auto& table = eventTable();
    if (const auto handler = table.find(method); handler != table.end()) (this->*handler->second)(params, session);
}

}  // namespace devtools
