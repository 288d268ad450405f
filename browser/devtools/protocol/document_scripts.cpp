// Scripts on every document: the shell's bridge script first (built from
// the settings), then the scripts the shell adds, in the page session and
// in every frame session, also in frames attached later.
#include "browser/devtools/protocol/browser_link.h"

#include "base/embedded_blob.h"
#include "browser/devtools/process/loop_access.h"
#include "diagnostics/session_log.h"

namespace devtools {

namespace {

std::string bridgeScriptTemplate() {
    return std::string(embeddedText(kBridgeScript));
}

Value scriptParams(const std::string& source) {
    return object({{"source", Value(source)}});
}

}  // namespace

void BrowserLink::ensureBridge() {
    if (documents_.bridgeAdded) return;
    documents_.bridgeAdded = true;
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
    documents_.bridgeSource = source;
    keepShortcuts();
    for (const std::string& session : page_.frameSessions)
        connection_.send("Page.addScriptToEvaluateOnNewDocument", scriptParams(documents_.bridgeSource), session);
    addPageScript(documents_.bridgeSource, {});
}

// Page.navigate is handled beside the renderer and may overtake a script
// the renderer has not taken yet: a navigation waits for the page's scripts
// to be answered (whenScriptsApplied), so its document has them all. The
// caller hears of its script when the browser answers (which it does once
// the page's first renderer is up), before any navigation waiting for it.
void BrowserLink::addPageScript(const std::string& source, ScriptAnswer done) {
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    ++documents_.scriptsInFlight;
    auto told = std::make_shared<ScriptAnswer>(std::move(done));
    const bool sent = connection_.send("Page.addScriptToEvaluateOnNewDocument", scriptParams(source), page_.session,
                                       [weak, told](const Value& result, const Value& error) {
                                           auto self = weak.lock();
                                           const std::string& identifier = result["identifier"].asString();
                                           const bool refused = !error.isNull() || identifier.empty();
                                           const bool gone = !self || self->connection_.broken();
                                           if (*told)
                                               (*told)(!refused ? kOk : gone ? kBrowserGone : kFail, identifier);
                                           else if (refused && !gone)
                                               logLine(u"[WEBVIEW2 ERROR] the browser refused a document script");
                                           if (!self || --self->documents_.scriptsInFlight > 0) return;
                                           std::vector<std::function<void()>> waiting;
                                           waiting.swap(self->documents_.afterScripts);
                                           for (auto& then : waiting) then();
                                       });
    if (sent) return;
    --documents_.scriptsInFlight;
    if (*told) loop::post([told] { (*told)(kBrowserGone, std::string()); });
}

void BrowserLink::whenScriptsApplied(std::function<void()> then) {
    if (documents_.scriptsInFlight == 0)
        then();
    else
        documents_.afterScripts.push_back(std::move(then));
}

void BrowserLink::addDocumentScript(const std::string& source, std::function<void(HResult)> done) {
    ensureBridge();
    documents_.scripts.push_back(source);
    for (const std::string& session : page_.frameSessions)
        connection_.send("Page.addScriptToEvaluateOnNewDocument", scriptParams(source), session);
    ScriptAnswer answer;
    if (done) answer = [done = std::move(done)](HResult result, const std::string&) { done(result); };
    addPageScript(source, std::move(answer));
}

// A frame attached later gets the same bridge first, then the scripts.
void BrowserLink::addDocumentScriptsTo(const std::string& session) {
    if (!documents_.bridgeSource.empty())
        connection_.send("Page.addScriptToEvaluateOnNewDocument", scriptParams(documents_.bridgeSource), session);
    for (const std::string& source : documents_.scripts)
        connection_.send("Page.addScriptToEvaluateOnNewDocument", scriptParams(source), session);
}

}  // namespace devtools
