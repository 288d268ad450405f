// What a page may not reach through the browser: downloads are refused (no
// file in the player's home), JavaScript dialogs are answered by the shell
// (none shows over the game), permission requests are noted once a kind
// (the browser denies them without a prompt: --deny-permission-prompts), and
// a page whose renderer ended is loaded again instead of leaving the
// browser's crash page, once a minute at most.
#include "base/os.h"
#include "base/text.h"
#include "browser/devtools/protocol/browser_link.h"
#include "diagnostics/session_log.h"

namespace devtools {

namespace {

constexpr std::uint64_t kReloadIntervalMs = 60000;
// What of a page's text a log line carries.
constexpr std::size_t kLoggedTextChars = 200;

// The kinds the bridge script notes (anything else a page sends is ignored).
constexpr const char* kPermissionKinds[] = {"notifications", "geolocation",    "camera",    "microphone",
                                            "midi",          "screen capture", "clipboard", "window management"};

std::u16string shortText(const std::string& text) {
    std::u16string wide = fromUtf8(text);
    if (wide.size() > kLoggedTextChars) {
        wide.resize(kLoggedTextChars);
        wide += u"...";
    }
    return wide;
}

}  // namespace

void BrowserLink::refuseDownloads() {
    connection_.send("Browser.setDownloadBehavior",
                     object({{"behavior", Value("deny")}, {"eventsEnabled", Value(true)}}));
}

void BrowserLink::onDownloadWillBegin(const Value& params, const std::string&) {
    logFormat(u"[PAGE] download refused: %s (%s)", shortText(params["suggestedFilename"].asString()),
              shortText(params["url"].asString()));
}

// alert dismissed, confirm false, prompt empty; a page that asks before it
// is left lets the shell go on.
void BrowserLink::onDialogOpening(const Value& params, const std::string& session) {
    if (session != page_.session && !page_.frameSessions.count(session)) return;
    const std::string type = params["type"].asString();
    const bool prompt = type == "prompt", leave = type == "beforeunload";
    Value answer = object({{"accept", Value(prompt || leave)}});
    if (prompt) answer.set("promptText", Value(""));
    connection_.send("Page.handleJavaScriptDialog", std::move(answer), session);
    const char16_t* how = prompt ? u"empty" : leave ? u"leave" : type == "alert" ? u"dismissed" : u"false";
    logFormat(u"[PAGE] dialog answered (%s, %s): %s", fromUtf8(type), how, shortText(params["message"].asString()));
}

void BrowserLink::notePermissionRequest(const std::string& name) {
    for (const char* kind : kPermissionKinds)
        if (name == kind) {
            if (guards_.permissionsNoted.insert(name).second)
                logFormat(u"[PAGE] permission request denied: %s (later ones are denied without this line)",
                          fromUtf8(name));
            return;
        }
}

void BrowserLink::reloadAfterCrash() {
    if (navigation_.gameUrl.empty()) return;
    const std::uint64_t now = tickCount64();
    if (guards_.reloaded && now - guards_.reloadedAt < kReloadIntervalMs) {
        logLine(u"[PAGE] the page's renderer ended again within a minute: the game is not loaded again");
        return;
    }
    guards_.reloaded = true;
    guards_.reloadedAt = now;
    logLine(u"[PAGE] the page's renderer ended: the game is loaded again");
    sendNavigate(navigation_.gameUrl);
}

}  // namespace devtools
