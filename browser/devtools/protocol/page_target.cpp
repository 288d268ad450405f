// The page's target and its sessions: the first tab adopted as the page,
// frames attached (and set up) as they appear, every session's execution
// contexts kept, and any other tab or pop-up closed as it appears.
#include "browser/devtools/protocol/browser_link.h"
#include "browser/devtools/protocol/interface_objects.h"
#include "browser/devtools/process/loop_access.h"
#include "diagnostics/session_log.h"

namespace devtools {

namespace {

constexpr unsigned kAutoAttachWaitMs = 3000;

bool isDevToolsUrl(const std::string& url) {
    return url.rfind("devtools://", 0) == 0;
}

}  // namespace

void BrowserLink::createPage(NativeWindow parent, std::function<void(HResult, const std::string&)> done) {
    window_.parent = parent;
    // The browser's window appears a little after its first answer: it is
    // looked for beside the attach and taken in whenever it shows, with the
    // bounds and visibility asked for until then.
    searchWindow(parent, 0);
    if (page_.ready) {
        done(kOk, page_.session);
        return;
    }
    page_.waiting.push_back(std::move(done));
    // Should the first tab not have been attached by itself, it is looked up.
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    loop::startTimer(kAutoAttachWaitMs, [weak, parent] {
        auto self = weak.lock();
        if (!self || !self->page_.session.empty() || self->page_.waiting.empty()) return;
        self->findPageTarget(parent, 0, [weak](HResult result, const std::string&) {
            if (auto self = weak.lock()) self->pageSetUp(result);
        });
    });
}

void BrowserLink::adoptPage(const std::string& targetId, const std::string& session) {
    page_.targetId = targetId;
    page_.session = session;
    // The page is handed out as soon as its set-up is sent: the renderer
    // answers it only once it is up, and what the shell sends next queues
    // behind it on the same session. A navigation alone waits for the
    // answers (whenPageSetUpAnswered): Page.navigate is handled beside the
    // renderer, and a document that loads before Page.enable reaches the
    // renderer fires no load event.
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    setUpSession(session, false, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->page_.setUpAnswered = true;
        std::vector<std::function<void()>> waiting;
        waiting.swap(self->page_.afterSetUp);
        for (auto& then : waiting) then();
    });
    focusPage();
    pageSetUp(connection_.broken() ? kBrowserGone : kOk);
}

void BrowserLink::pageSetUp(HResult result) {
    if (!failed(result)) page_.ready = true;
    std::vector<std::function<void(HResult, const std::string&)>> waiting;
    waiting.swap(page_.waiting);
    for (auto& done : waiting) done(result, page_.session);
}

void BrowserLink::whenPageSetUpAnswered(std::function<void()> then) {
    if (page_.setUpAnswered)
        then();
    else
        page_.afterSetUp.push_back(std::move(then));
}

void BrowserLink::findPageTarget(NativeWindow parent, int attempt,
                                 std::function<void(HResult, const std::string&)> done) {
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    connection_.send("Target.getTargets", {}, {},
                     [weak, parent, attempt, done](const Value& result, const Value& error) {
                         auto self = weak.lock();
                         if (!self) return;
                         std::string targetId;
                         for (const Value& info : result["targetInfos"].items())
                             if (info["type"].asString() == "page" && !isDevToolsUrl(info["url"].asString())) {
                                 targetId = info["targetId"].asString();
                                 break;
                             }
                         if (targetId.empty()) {
                             // The first tab may still be on its way.
                             if (error.isNull() && attempt < 100) {
                                 loop::startTimer(50, [weak, parent, attempt, done] {
                                     if (auto self = weak.lock()) self->findPageTarget(parent, attempt + 1, done);
                                 });
                                 return;
                             }
                             done(error.isNull() ? kFail : kBrowserGone, {});
                             return;
                         }
                         self->page_.targetId = targetId;
                         self->connection_.send("Target.attachToTarget",
                                                object({{"targetId", Value(targetId)}, {"flatten", Value(true)}}), {},
                                                [weak, done](const Value& attached, const Value&) {
                                                    auto self = weak.lock();
                                                    if (!self || !self->page_.session.empty()) return;
                                                    const std::string session = attached["sessionId"].asString();
                                                    if (session.empty()) {
                                                        done(kFail, {});
                                                        return;
                                                    }
                                                    self->adoptPage(self->page_.targetId, session);
                                                });
                     });
}

void BrowserLink::setUpSession(const std::string& session, bool frame, std::function<void()> applied) {
    // Counts the set-up's answers down; the last one (or the connection
    // closing, which answers them all) calls `applied`.
    // One count stands for the sending itself, so that no answer can end it early.
    auto unanswered = std::make_shared<int>(1);
    auto onAnswer = std::make_shared<std::function<void()>>(std::move(applied));
    auto answered = [unanswered, onAnswer] {
        if (--*unanswered == 0 && *onAnswer) (*onAnswer)();
    };
    auto send = [&](const char* method, Value params) {
        if (!*onAnswer) {
            connection_.send(method, std::move(params), session);
            return;
        }
        ++*unanswered;
        // A command that cannot be sent gets no answer: it counts as answered.
        if (!connection_.send(method, std::move(params), session,
                              [answered](const Value&, const Value&) { answered(); }))
            answered();
    };
    send("Page.enable", {});
    send("Runtime.enable", {});
    send("Inspector.enable", {});
    // The page's own document loads and their failures (no bodies kept):
    // a document that fails commits an error page whose load is no success.
    if (!frame) send("Network.enable", object({{"maxTotalBufferSize", Value(0)}, {"maxResourceBufferSize", Value(0)}}));
    send("Runtime.addBinding", object({{"name", Value(kBindingName)}}));
    if (storage_.changed) send("DOMStorage.enable", {});
    send("Target.setAutoAttach",
         object({{"autoAttach", Value(true)}, {"waitForDebuggerOnStart", Value(true)}, {"flatten", Value(true)}}));
    if (frame) {
        addDocumentScriptsTo(session);
        if (documents_.fetchEnabled) connection_.send("Fetch.enable", documents_.fetchEnable, session);
    }
    answered();
}

void BrowserLink::sendEverywhere(const std::string& method, const Value& params) {
    if (!page_.session.empty()) connection_.send(method, params, page_.session);
    for (const std::string& session : page_.frameSessions) connection_.send(method, params, session);
}

void BrowserLink::onAttached(const Value& params, const std::string& parent) {
    const std::string session = params["sessionId"].asString();
    if (session.empty()) return;
    const std::string type = params["targetInfo"]["type"].asString();
    if (parent.empty()) {
        // Attached by the browser-wide auto-attach: the first tab is the page.
        const std::string url = params["targetInfo"]["url"].asString();
        if (type == "page" && page_.session.empty() && !isDevToolsUrl(url))
            adoptPage(params["targetInfo"]["targetId"].asString(), session);
        return;
    }
    if (type == "iframe") {
        page_.frameSessions.insert(session);
        setUpSession(session, true);
    }
    connection_.send("Runtime.runIfWaitingForDebugger", {}, session);
}

void BrowserLink::onDetached(const Value& params, const std::string&) {
    const std::string detached = params["sessionId"].asString();
    page_.frameSessions.erase(detached);
    page_.contexts.erase(detached);
    if (!page_.session.empty() && detached == page_.session) raiseClose();
}

void BrowserLink::onTargetDestroyed(const Value& params, const std::string&) {
    const std::string targetId = params["targetId"].asString();
    if (!page_.targetId.empty() && targetId == page_.targetId) raiseClose();
    page_.strayTargets.erase(targetId);
}

void BrowserLink::onTargetInfo(const Value& params, const std::string&) {
    closeStrayTarget(params["targetInfo"]);
}

void BrowserLink::onContextCreated(const Value& params, const std::string& session) {
    const Value& context = params["context"];
    ExecutionContext entry;
    entry.origin = context["origin"].asString();
    entry.frameId = context["auxData"]["frameId"].asString();
    entry.isDefault = context["auxData"]["isDefault"].asBool();
    page_.contexts[session][context["id"].asInt()] = entry;
    notePutBackDocument(entry, session);
}

void BrowserLink::onContextDestroyed(const Value& params, const std::string& session) {
    page_.contexts[session].erase(params["executionContextId"].asInt());
}

void BrowserLink::onContextsCleared(const Value&, const std::string& session) {
    page_.contexts[session].clear();
}

// Any other tab, window or pop-up is closed as it appears, and the page gets
// the keyboard back; developer tools stay when they are on.
void BrowserLink::closeStrayTarget(const Value& info) {
    const std::string type = info["type"].asString();
    const std::string targetId = info["targetId"].asString();
    if (page_.targetId.empty() || targetId == page_.targetId) return;
    const bool devToolsWindow = isDevToolsUrl(info["url"].asString());
    if (devToolsWindow ? settings.devTools : type != "page") return;
    if (!page_.strayTargets.insert(targetId).second) return;
    // A tester reading the log sees why a link or shortcut showed nothing.
    logLine(u"[PAGE] closed a new window or tab");
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    connection_.send("Target.closeTarget", object({{"targetId", Value(targetId)}}), {},
                     [weak](const Value&, const Value&) {
                         if (auto self = weak.lock()) self->focusPage();
                     });
}

void BrowserLink::raiseClose() {
    if (page_.closeRaised) return;
    page_.closeRaised = true;
    auto target = view();
    if (!target) return;
    target->closeRequested.raise();
}

}  // namespace devtools
