// The content origin's local storage. The browser tells every change the
// page makes (DOMStorage events, which also cover property assignments and
// clear()); and changes of an earlier run are made again by a script that
// runs in the origin's first top document before the page's own, and is
// taken away once that document is there.
#include "browser/devtools/protocol/browser_link.h"

#include "base/embedded_blob.h"
#include "base/launch_settings.h"
#include "base/text.h"
#include "diagnostics/session_log.h"

namespace devtools {

namespace {

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = bytes.size() - at;
        std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
        if (left > 1) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        if (left > 2) group |= static_cast<unsigned char>(bytes[at + 2]);
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
        out += left > 2 ? kDigits[group & 63] : '=';
    }
    return out;
}

// Only base64 digits and the separators reach the script's text: nothing a
// page stored can change what the script does.
std::string putBackSource(const std::vector<StorageChange>& changes) {
    std::string list;
    for (const StorageChange& change : changes) {
        if (!list.empty()) list += ';';
        switch (change.kind) {
        case StorageChange::Kind::cleared:
            list += 'c';
            break;
        case StorageChange::Kind::set:
            list += "s:" + base64(change.key) + ':' + base64(change.value);
            break;
        case StorageChange::Kind::removed:
            list += "r:" + base64(change.key);
            break;
        }
    }
    std::string source(embeddedText(kPutBackScript));
    const std::string marker = "/*QUILLORA_PUT_BACK*/";
    if (const std::size_t at = source.find(marker); at != std::string::npos) {
        const std::size_t end = source.find(';', at);
        source.replace(at, end - at, "{ origin: '" + toUtf8(contentOrigin) + "', changes: '" + list + "' }");
    }
    return source;
}

// The storage the event is about is the content origin's local storage.
bool isContentStorage(const Value& params) {
    const Value& storage = params["storageId"];
    return storage["isLocalStorage"].asBool() && storage["securityOrigin"].asString() + "/" == toUtf8(contentOrigin);
}

}  // namespace

void BrowserLink::watchLocalStorage(StorageChangedHandler handler) {
    const bool first = !storage_.changed;
    storage_.changed = std::move(handler);
    if (first) sendEverywhere("DOMStorage.enable", {});
}

void BrowserLink::putBackLocalStorage(const std::vector<StorageChange>& changes, std::function<void()> applied) {
    if (changes.empty() || storage_.putBackWaiting) return;
    // After the bridge, before the navigation, which waits for the answer.
    ensureBridge();
    storage_.putBackWaiting = true;
    storage_.putBackApplied = std::move(applied);
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    addPageScript(putBackSource(changes), [weak](HResult result, const std::string& identifier) {
        auto self = weak.lock();
        if (!self) return;
        if (failed(result)) {
            // The changes stay in the run's record, and so for the next start.
            self->storage_.putBackWaiting = false;
            self->storage_.putBackApplied = nullptr;
            if (result != kBrowserGone)
                logLine(u"[SESSION ERROR] the browser refused the script that makes the last run's changes again");
            return;
        }
        self->storage_.putBackScript = identifier;
    });
}

void BrowserLink::notePutBackDocument(const ExecutionContext& context, const std::string& session) {
    if (!storage_.putBackWaiting || storage_.putBackScript.empty()) return;
    if (session != page_.session || !context.isDefault || context.frameId != page_.targetId) return;
    if (context.origin + "/" != toUtf8(contentOrigin)) return;
    // The script has run in this document before anything of the page's
    // own; a document after it must not make the changes again.
    storage_.putBackWaiting = false;
    connection_.send("Page.removeScriptToEvaluateOnNewDocument",
                     object({{"identifier", Value(storage_.putBackScript)}}), page_.session);
    std::function<void()> applied = std::move(storage_.putBackApplied);
    storage_.putBackApplied = nullptr;
    if (applied) applied();
}

void BrowserLink::tellStorageChange(const Value& params, StorageChange change) {
    if (!storage_.changed || !isContentStorage(params)) return;
    storage_.changed(change);
}

void BrowserLink::onStorageItemSet(const Value& params, const std::string&) {
    tellStorageChange(params, {StorageChange::Kind::set, params["key"].asString(), params["newValue"].asString()});
}

void BrowserLink::onStorageItemRemoved(const Value& params, const std::string&) {
    tellStorageChange(params, {StorageChange::Kind::removed, params["key"].asString(), {}});
}

void BrowserLink::onStorageCleared(const Value& params, const std::string&) {
    tellStorageChange(params, {StorageChange::Kind::cleared, {}, {}});
}

}  // namespace devtools
