/*
 * Commands enter through handle(), which answers nearly all of them on the spot; Page.navigate is
 * stored instead and answered in commit(). A navigation fills a queue that requestNext() works
 * through one name at a time: it sends a pause event and returns, and the next fulfil or fail
 * command brings control back through onAnswered(). The first answer commits the document, and an
 * empty queue leads to finishLoad(), which sends the load event and then the collected findings.
 * Page messages need a binding name and a context id, so Runtime.addBinding and a commit must come
 * first.
 */
#include "fake_protocol.h"

#include <fstream>
#include <iterator>

namespace fake {

namespace {

using devtools::Value;

constexpr const char* kContentOrigin = "https://quillora.invalid";
constexpr const char* kTracks[] = {"m1.ogg", "m2.ogg", "m3.ogg", "m4.ogg", "m5.ogg"};
// Sent as it stands: nothing here computes it from the source below.
constexpr const char* kShaderHash = "5eed0f1a";
constexpr const char* kShaderSource =
    "precision mediump float;\nvoid main() {\n  gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0);\n}";

Value object(std::initializer_list<std::pair<const char*, Value>> members) {
    Value out = Value::object();
    for (const auto& [key, value] : members) out.set(key, value);
    return out;
}

// '*' matches any run of characters; nothing else is special.
bool globMatches(const std::string& pattern, const std::string& text) {
    // On a mismatch the scan returns to the last '*' and lets it swallow one more character. "*ab"
    // against "aab": the first 'a' matches, 'b' fails on the second 'a', so p goes back to 1 and t
    // to 1, and "ab" then matches. Going back to the last star alone is enough, so the cost stays
    // within pattern length times text length.
    std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The text is used up here, so only leftover stars may remain in the pattern; "m1*" matches
    // "m1", while "m1.ogg" does not.
    return p == pattern.size();
}

// Gives an empty vector both for a file that can't be opened and for one with no bytes;
// onAnswered() treats the two alike.
std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

void Protocol::reply(const Value& message, Value result) {
    // The id is copied from the command so that the sender can pair the two. A null result becomes
    // an empty object, which lets callers pass {} for "done, nothing to tell".
    Value out = object({{"id", message["id"]}, {"result", result.isNull() ? Value::object() : std::move(result)}});
    // A command sent within a session gets its answer in that session; without one, the member is
    // left out.
    if (const Value* session = message.find("sessionId")) out.set("sessionId", *session);
    send_(out);
}

// An empty session makes the event browser-wide, as the Target events need; callers that leave the
// argument out speak for the page session.
void Protocol::event(const std::string& method, Value params, const std::string& session) {
    Value out = object({{"method", Value(method)}, {"params", params.isNull() ? Value::object() : std::move(params)}});
    if (!session.empty()) out.set("sessionId", Value(session));
    send_(out);
}

bool Protocol::handle(const Value& message) {
    const std::string& method = message["method"].asString();
    const Value& params = message["params"];
    const bool browserWide = message.find("sessionId") == nullptr;
    // Built before the command is carried out, so it shows the URL of the last navigation, or
    // about:blank before the first.
    const Value pageInfo = object({{"targetId", Value(kPageTarget)},
                                   {"type", Value("page")},
                                   {"title", Value("")},
                                   {"url", Value(url_)},
                                   {"attached", Value(true)}});
    const Value uiInfo = object({{"targetId", Value(kUiTarget)},
                                 {"type", Value("browser_ui")},
                                 {"title", Value("")},
                                 {"url", Value("chrome://omnibox-popup.top-chrome/")},
                                 {"attached", Value(true)}});
    if (method == "Browser.getVersion") {
        reply(message, object({{"protocolVersion", Value("1.3")},
                               {"product", Value("Chrome/149.0.1.2")},
                               {"revision", Value("@fake")},
                               {"userAgent", Value("FakeBrowser")},
                               {"jsVersion", Value("0.0")},
                               {"fakeFacts", Value(options_.facts)}}));
    } else if (method == "Browser.close") {
        reply(message, {});
        return false;
    } else if (method == "Target.setDiscoverTargets") {
        // As Chromium: the targets there are told before the reply, its own
        // browser UI pages (omnibox pop-ups) among them.
        event("Target.targetCreated", object({{"targetInfo", uiInfo}}), "");
        event("Target.targetCreated", object({{"targetInfo", pageInfo}}), "");
        reply(message, {});
    } else if (method == "Target.setAutoAttach") {
        // Only the browser-wide command announces targets, and only the first that turns
        // autoAttach on; the same command sent inside a session just gets its reply.
        if (browserWide && params["autoAttach"].asBool() && !pageAnnounced_) {
            pageAnnounced_ = true;
            // Attached before the reply, the browser UI page too.
            event("Target.attachedToTarget",
                  object(
                      {{"sessionId", Value(kUiSession)}, {"targetInfo", uiInfo}, {"waitingForDebugger", Value(false)}}),
                  "");
            event("Target.attachedToTarget",
                  object({{"sessionId", Value(kPageSession)},
                          {"targetInfo", pageInfo},
                          {"waitingForDebugger", Value(false)}}),
                  "");
        }
        reply(message, {});
    } else if (method == "Target.getTargets") {
        Value infos = Value::array();
        infos.push(pageInfo);
        reply(message, object({{"targetInfos", infos}}));
    } else if (method == "Target.attachToTarget") {
        reply(message, object({{"sessionId", Value(kPageSession)}}));
    } else if (method == "Target.createTarget") {
        reply(message, object({{"targetId", Value(kPageTarget)}}));
    } else if (method == "Target.closeTarget") {
        reply(message, object({{"success", Value(true)}}));
    } else if (method == "Page.addScriptToEvaluateOnNewDocument") {
        // The counter is shared with the request ids in requestNext(), so a number used for a
        // script is not used again for a request.
        reply(message, object({{"identifier", Value(std::to_string(++requestNumber_))}}));
    } else if (method == "Runtime.addBinding") {
        binding_ = params["name"].asString();
        reply(message, {});
    } else if (method == "Fetch.enable") {
        // Each enable replaces the earlier patterns rather than adding to them.
        patterns_.clear();
        for (const Value& pattern : params["patterns"].items()) patterns_.push_back(pattern["urlPattern"].asString());
        reply(message, {});
    } else if (method == "Page.navigate") {
        // Answered, as by Chromium, once the document's request is answered.
        navigation_ = message;
        navigate(params["url"].asString());
    } else if (method == "Fetch.fulfillRequest" || method == "Fetch.failRequest") {
        // The reply goes out first, since onAnswered() may at once send the commit events and the
        // next paused request.
        reply(message, {});
        onAnswered(params, method == "Fetch.fulfillRequest");
    } else {
        // Page/Runtime/Inspector.enable, Emulation and the like: nothing to do.
        reply(message, {});
    }
    return true;
}

bool Protocol::intercepted(const std::string& url) const {
    for (const std::string& pattern : patterns_)
        if (globMatches(pattern, url)) return true;
    return false;
}

// Resets the findings, queue and time of the previous run, then queues the document, the files
// beside it and the tracks, in that order. A URL outside the content origin, or an empty assets
// folder, leaves the queue empty, so the load finishes straight away with no findings.
void Protocol::navigate(const std::string& url) {
    url_ = url;
    findings_.clear();
    toRequest_.clear();
    answering_ = {};
    committed_ = false;
    // rfind with position 0 is a prefix test. The added slash keeps out a longer host name that
    // merely begins with the origin.
    if (url.rfind(std::string(kContentOrigin) + "/", 0) == 0 && !options_.assetsFolder.empty()) {
        const std::size_t slash = url.find('/', std::string(kContentOrigin).size());
        toRequest_.push_back(url.substr(slash + 1));
        for (const std::string& name : options_.besideNames) toRequest_.push_back(name);
        for (const char* track : kTracks) toRequest_.push_back(track);
    }
    requestNext();
}

void Protocol::requestNext() {
    if (toRequest_.empty()) {
        finishLoad();
        return;
    }
    // Taken off the queue before the event is sent; a non-empty waitingFor_ is what tells
    // onAnswered() that a request is open.
    waitingFor_ = toRequest_.front();
    toRequest_.erase(toRequest_.begin());
    const std::string url = std::string(kContentOrigin) + "/" + waitingFor_;
    // A URL that no pattern covers would never be answered, so it is noted as a finding and the
    // next name is tried.
    if (!intercepted(url)) {
        findings_.push_back(waitingFor_ + " not intercepted");
        requestNext();
        return;
    }
    // The length check comes first because size() - 4 is unsigned and would wrap for a shorter
    // name.
    const bool media = waitingFor_.size() > 4 && waitingFor_.compare(waitingFor_.size() - 4, 4, ".ogg") == 0;
    Value headers = Value::object();
    if (media) headers.set("Range", Value("bytes=0-"));
    // Stamped before the event leaves, so the time spent in sending counts as answering time too.
    pausedAt_ = std::chrono::steady_clock::now();
    event("Fetch.requestPaused",
          object({{"requestId", Value("fake-request-" + std::to_string(++requestNumber_))},
                  {"request", object({{"url", Value(url)}, {"method", Value("GET")}, {"headers", headers}})},
                  {"frameId", Value(kPageTarget)},
                  {"resourceType", Value(media ? "Media" : "Document")}}));
}

void Protocol::onAnswered(const Value& params, bool fulfilled) {
    // An answer that comes with no request open gets its reply in handle() but leaves the run
    // untouched.
    if (waitingFor_.empty()) return;
    answering_ += std::chrono::steady_clock::now() - pausedAt_;
    const std::string name = waitingFor_;
    waitingFor_.clear();
    if (!fulfilled) {
        findings_.push_back(name + " failed (" + params["errorReason"].asString() + ")");
    } else {
        std::vector<unsigned char> expected;
        // The copy in besideFolder wins; if it is missing or empty, the one in assetsFolder is
        // compared instead. onDisk remembers which it was, for the wording of the finding.
        if (!options_.besideFolder.empty()) expected = readFile(options_.besideFolder + "/" + name);
        const bool onDisk = !expected.empty();
        if (!onDisk) expected = readFile(options_.assetsFolder + "/" + name);
        const Value::Bytes& body = params["body"].asBinary();
        // An empty expected file never counts as a match, or a missing file and an empty body
        // would pass as equal. A good answer reads like "m1.ogg 200 5120 bytes as packaged".
        const bool same = !expected.empty() && body == expected;
        findings_.push_back(name + " " + std::to_string(params["responseCode"].asInt()) + " " +
                            std::to_string(body.size()) + " bytes " + (same ? "" : "NOT ") +
                            (onDisk ? "as on disk" : "as packaged"));
    }
    // The document answered: it commits before anything else is asked for.
    if (!committed_) commit();
    requestNext();
}

bool Protocol::pageMessage(const std::string& text) {
    // contextId_ is 0 until the first commit, so this also refuses text sent before any document
    // exists.
    if (binding_.empty() || contextId_ == 0) return false;
    event("Runtime.bindingCalled", object({{"name", Value(binding_)},
                                           {"payload", Value("sL\nfake browser: " + text)},
                                           {"executionContextId", Value(contextId_)}}));
    return true;
}

void Protocol::finishLoad() {
    // Still uncommitted when no request was answered, as with about:blank or when nothing was
    // intercepted; the navigation gets its answer here, ahead of the load event.
    if (!committed_) commit();
    event("Page.loadEventFired", object({{"timestamp", Value(1.0)}}));
    if (options_.onLoaded) options_.onLoaded();
    // A navigation without content ends here: no log lines, no shader and no closing message.
    if (findings_.empty() || binding_.empty()) return;
    // The page's log messages ("L" then a line) reach the session log.
    for (const std::string& finding : findings_)
        event("Runtime.bindingCalled", object({{"name", Value(binding_)},
                                               {"payload", Value("sL\nfake browser: " + finding)},
                                               {"executionContextId", Value(contextId_)}}));
    // Cut to tenths, not rounded: 12345 microseconds give 12 and 345 / 100 = 3, hence "12.3 ms".
    const long long answeringUs = std::chrono::duration_cast<std::chrono::microseconds>(answering_).count();
    event("Runtime.bindingCalled",
          object({{"name", Value(binding_)},
                  {"payload", Value("sL\nfake browser: answered in " + std::to_string(answeringUs / 1000) + "." +
                                    std::to_string(answeringUs % 1000 / 100) + " ms")},
                  {"executionContextId", Value(contextId_)}}));
    // A fragment shader compiled, as the hook script reports one: its
    // source goes to the shader folder under its hash and stage.
    event("Runtime.bindingCalled",
          object({{"name", Value(binding_)},
                  {"payload", Value(std::string("sS\n") + kShaderHash + "\nfrag\n[SHADER] FRAGMENT #" + kShaderHash +
                                    " (WebGL2) compiled OK | 3 lines\n" + kShaderSource)},
                  {"executionContextId", Value(contextId_)}}));
    if (options_.closeAfterContent)
        event("Runtime.bindingCalled",
              object({{"name", Value(binding_)}, {"payload", Value("c")}, {"executionContextId", Value(contextId_)}}));
}

void Protocol::commit() {
    committed_ = true;
    if (!navigation_.isNull())
        reply(navigation_,
              object(
                  {{"frameId", Value(kPageTarget)}, {"loaderId", Value("fake-loader")}, {"isDownload", Value(false)}}));
    // Cleared once answered, so one Page.navigate can't get two replies.
    navigation_ = Value();
    // Must precede the new context's event, since it tells the client to forget every context it
    // knows.
    event("Runtime.executionContextsCleared", {});
    event("Page.frameNavigated",
          object({{"frame",
                   object({{"id", Value(kPageTarget)}, {"loaderId", Value("fake-loader")}, {"url", Value(url_)}})},
                  {"type", Value("Navigation")}}));
    const std::size_t schemeEnd = url_.find("://");
    const std::size_t pathStart = schemeEnd == std::string::npos ? std::string::npos : url_.find('/', schemeEnd + 3);
    const std::string origin = schemeEnd == std::string::npos ? "null" : url_.substr(0, pathStart);
    // Raised before use: the first context is 1, and each commit has a new id, which later page
    // messages carry.
    ++contextId_;
    event("Runtime.executionContextCreated",
          object({{"context", object({{"id", Value(contextId_)},
                                      {"origin", Value(origin)},
                                      {"name", Value("")},
                                      {"auxData", object({{"frameId", Value(kPageTarget)},
                                                          {"isDefault", Value(true)},
                                                          {"type", Value("default")}})}})}}));
}

}  // namespace fake
