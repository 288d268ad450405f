// Scripts on every document: the shell's bridge script first (built from
// the settings), then the scripts the shell adds, in the page session and
// in every frame session, also in frames attached later.
#include "browser/devtools/browser_link.h"

#include "base/embedded_blob.h"

namespace devtools {

namespace {

std::string bridgeScriptTemplate() {
    return std::string(embeddedText(kBridgeScript));
}

Value scriptParams(const std::string& source) { return object({{"source", Value(source)}}); }

} // namespace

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
    sendEverywhere("Page.addScriptToEvaluateOnNewDocument", scriptParams(documents_.bridgeSource));
}

void BrowserLink::addDocumentScript(const std::string& source, std::function<void(HResult)> done) {
    ensureBridge();
    documents_.scripts.push_back(source);
    for (const std::string& session : page_.frameSessions)
        connection_.send("Page.addScriptToEvaluateOnNewDocument", scriptParams(source), session);
    connection_.send("Page.addScriptToEvaluateOnNewDocument", scriptParams(source), page_.session,
                     [done](const Value& result, const Value& error) {
                         done(error.isNull() && !result["identifier"].asString().empty() ? kOk : kFail);
                     });
}

// A frame attached later gets the same bridge first, then the scripts.
void BrowserLink::addDocumentScriptsTo(const std::string& session) {
    if (!documents_.bridgeSource.empty())
        connection_.send("Page.addScriptToEvaluateOnNewDocument", scriptParams(documents_.bridgeSource), session);
    for (const std::string& source : documents_.scripts)
        connection_.send("Page.addScriptToEvaluateOnNewDocument", scriptParams(source), session);
}

} // namespace devtools
