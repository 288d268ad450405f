// The fake browser the Windows layer is tested against, driven as the layer
// drives a browser: on a navigation to the content origin it asks for the
// game document and the five tracks through Fetch, tells which answers held
// the packaged bytes, closes the page through the bridge's binding and
// exits with 0 on Browser.close.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/text.h"
#include "browser/devtools/wire/devtools_connection.h"
#include "browser/devtools/process/win32/job_process_win32.h"
#include "unit/support/fake_browser_win32.h"

namespace {

using devtools::Value;

// Binary mode keeps line ends and sizes as they are on disk. A file that cannot be opened gives
// empty bytes, not an error.
Value::Bytes readAsset(const std::string& name) {
    const std::string folder = toUtf8(assetsFolder());
    std::ifstream in(folder + "\\" + name, std::ios::binary);
    return Value::Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(Win32FakeBrowser, FetchesTheContentComparesItAndClosesThePage) {
    if (fakeBrowserPath().empty() || assetsFolder().empty())
        GTEST_SKIP() << "QUILLORA_FAKE_BROWSER and QUILLORA_SOURCE_DIR";
    // Declared ahead of the connection because the sending callback refers to it. It is still null
    // here, so nothing may be sent until start() has filled it.
    std::unique_ptr<win32browser::BrowserProcess> browser;
    devtools::Connection connection([&](const std::vector<unsigned char>& bytes) {
        browser->write(bytes);
        return !browser->writeFailed();
    });
    std::vector<std::string> events, payloads;
    std::string pageSession;
    // Stays empty until the process end is reported, which is what the last wait looks for.
    std::optional<win32browser::PipeEnd> end;
    win32browser::ProcessHandlers handlers;
    handlers.onMessages = [&](std::vector<std::vector<unsigned char>> batch) {
        // One batch can hold several messages; they are passed on one by one in order, since the
        // checks below depend on the order of events.
        for (const auto& message : batch) connection.receive(message.data(), message.size());
    };
    handlers.onEnd = [&](const win32browser::PipeEnd& ended) { end = ended; };
    browser = win32browser::BrowserProcess::start(
        fakeBrowserPath(), {u"--fake-window=none", u"--fake-assets=" + assetsFolder()}, handlers);
    ASSERT_TRUE(browser);

    // Plays the host's part: it records events and payloads, and answers each paused request from
    // the assets folder while the test body waits in pumpUntil.
    connection.setEventHandler([&](const std::string& method, const Value& params, const std::string& session) {
        events.push_back(method);
        if (method == "Target.attachedToTarget") pageSession = params["sessionId"].asString();
        if (method == "Runtime.bindingCalled") payloads.push_back(params["payload"].asString());
        if (method != "Fetch.requestPaused") return;
        const std::string url = params["request"]["url"].asString();
        // Takes what follows the last slash, so an address ending in /m3.ogg gives m3.ogg. Without
        // a slash, rfind gives npos, adding one wraps to 0 and the whole text is used.
        const std::string name = url.substr(url.rfind('/') + 1);
        Value::Bytes body = readAsset(name);
        // Inverting one middle byte keeps the length, so only a comparison of the content can
        // notice it. The check for empty matters because index 0 of an empty body would be out of
        // range.
        if (name == "m3.ogg" && !body.empty()) body[body.size() / 2] ^= 0xFF;  // one answer spoilt on purpose
        Value fulfil = Value::object();
        // The id ties the answer to its paused request, and the answer goes back in the session
        // that the event came from.
        fulfil.set("requestId", params["requestId"]);
        fulfil.set("responseCode", Value(200));
        fulfil.set("responseHeaders", Value::array());
        fulfil.set("body", Value::binary(std::move(body)));
        connection.send("Fetch.fulfillRequest", fulfil, session);
    });
    connection.send("Target.setAutoAttach", Value::object({{"autoAttach", Value(true)}, {"flatten", Value(true)}}));
    // The commands below are addressed to the page's session, so its id has to have arrived first.
    ASSERT_TRUE(pumpUntil([&] { return !pageSession.empty(); }));
    // The binding and the request interception are set up before navigating; otherwise the page
    // could call the binding or ask for its document before either is in place.
    connection.send("Runtime.addBinding", Value::object({{"name", Value("channel")}}), pageSession);
    Value patterns = Value::array();
    // Requests are paused before they go to the network, which is necessary here: names under
    // .invalid do not resolve, so the content can come only from the handler above.
    patterns.push(
        Value::object({{"urlPattern", Value("https://quillora.invalid/*")}, {"requestStage", Value("Request")}}));
    connection.send("Fetch.enable", Value::object({{"patterns", patterns}}), pageSession);
    connection.send("Page.navigate", Value::object({{"url", Value("https://quillora.invalid/game.html")}}),
                    pageSession);
    // The payload "c" comes last, so once it is at the back all earlier findings have been
    // collected.
    ASSERT_TRUE(pumpUntil([&] { return !payloads.empty() && payloads.back() == "c"; }));

    // The time the answers took varies: it is there once, after the findings.
    const auto answered = std::find_if(payloads.begin(), payloads.end(), [](const std::string& payload) {
        // rfind with start position 0 can match only at the beginning, which makes this a prefix
        // test.
        return payload.rfind("sL\nfake browser: answered in ", 0) == 0;
    });
    ASSERT_NE(answered, payloads.end());
    // The findings for game.html and the five tracks take positions 0 to 5, so the timing line
    // stands at 6. It is then removed, as its text differs from run to run and the lists are
    // compared exactly.
    EXPECT_EQ(answered - payloads.begin(), 6);
    payloads.erase(answered);
    const auto size = [](const char* name) { return std::to_string(readAsset(name).size()); };
    // The spoilt m3.ogg keeps its packaged size and differs only in the verdict. The comparison
    // covers order as well as text, so the tracks must be reported from m1 to m5.
    const std::vector<std::string> expected = {
        "sL\nfake browser: game.html 200 " + size("game.html") + " bytes as packaged",
        "sL\nfake browser: m1.ogg 200 " + size("m1.ogg") + " bytes as packaged",
        "sL\nfake browser: m2.ogg 200 " + size("m2.ogg") + " bytes as packaged",
        "sL\nfake browser: m3.ogg 200 " + size("m3.ogg") + " bytes NOT as packaged",
        "sL\nfake browser: m4.ogg 200 " + size("m4.ogg") + " bytes as packaged",
        "sL\nfake browser: m5.ogg 200 " + size("m5.ogg") + " bytes as packaged",
        "sS\n5eed0f1a\nfrag\n[SHADER] FRAGMENT #5eed0f1a (WebGL2) compiled OK | 3 lines\nprecision mediump float;\n"
        "void main() {\n  gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0);\n}",
        "c",
    };
    EXPECT_EQ(payloads, expected);
    // Gives the position of the first such event, or the list's size when there is none. A missing
    // load event therefore passes the first comparison below but fails the second, because the
    // payloads already prove that a binding call arrived.
    const auto at = [&](const char* method) {
        return std::find(events.begin(), events.end(), method) - events.begin();
    };
    EXPECT_LT(at("Runtime.executionContextCreated"), at("Page.loadEventFired"));
    EXPECT_LT(at("Page.loadEventFired"), at("Runtime.bindingCalled"));

    // Sent without a session, since it concerns the whole browser and not the page.
    connection.send("Browser.close");
    // An assertion that stops the test here, because reading an empty optional below would be
    // undefined.
    ASSERT_TRUE(pumpUntil([&] { return end.has_value(); }));
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->exitCode, 0u);
}

// The order the real Chromium answers in (traced through the relay to the
// system Chromium): the targets there are told before the replies that
// announce them, a browser UI page among them; a navigation is answered only
// once its document's request is, and the new document's context exists
// before the tracks are asked for.
TEST(Win32FakeBrowser, AnswersInTheRealBrowsersOrder) {
    if (fakeBrowserPath().empty() || assetsFolder().empty())
        GTEST_SKIP() << "QUILLORA_FAKE_BROWSER and QUILLORA_SOURCE_DIR";
    std::unique_ptr<win32browser::BrowserProcess> browser;
    devtools::Connection connection([&](const std::vector<unsigned char>& bytes) {
        browser->write(bytes);
        return !browser->writeFailed();
    });
    // Replies and events in one list, as they came.
    std::vector<std::string> seen;
    std::string pageSession;
    bool loaded = false;
    win32browser::ProcessHandlers handlers;
    handlers.onMessages = [&](std::vector<std::vector<unsigned char>> batch) {
        for (const auto& message : batch) connection.receive(message.data(), message.size());
    };
    browser = win32browser::BrowserProcess::start(
        fakeBrowserPath(), {u"--fake-window=none", u"--fake-stay", u"--fake-assets=" + assetsFolder()}, handlers);
    ASSERT_TRUE(browser);
    connection.setEventHandler([&](const std::string& method, const Value& params, const std::string& session) {
        // The method alone would not tell two targets or two requests apart, so the target's type
        // or the file's name is added, as in "Fetch.requestPaused m1.ogg". The pairs below must
        // use exactly this spelling.
        std::string entry = method;
        if (method == "Target.targetCreated" || method == "Target.attachedToTarget")
            entry += " " + params["targetInfo"]["type"].asString();
        // A browser UI target is attached as well, so the type decides whose session the page
        // commands use.
        if (method == "Target.attachedToTarget" && params["targetInfo"]["type"].asString() == "page")
            pageSession = params["sessionId"].asString();
        if (method == "Page.loadEventFired") loaded = true;
        if (method == "Fetch.requestPaused") {
            const std::string url = params["request"]["url"].asString();
            entry += " " + url.substr(url.rfind('/') + 1);
            Value fulfil = Value::object();
            fulfil.set("requestId", params["requestId"]);
            fulfil.set("responseCode", Value(200));
            fulfil.set("responseHeaders", Value::array());
            fulfil.set("body", Value::binary(readAsset(url.substr(url.rfind('/') + 1))));
            connection.send("Fetch.fulfillRequest", fulfil, session);
        }
        seen.push_back(entry);
    });
    // The returned callback outlives this call, so it keeps its own copy of the text; the shared
    // list is held by reference so that replies land among the events.
    const auto replied = [&](const std::string& what) {
        return [&seen, what](const Value&, const Value&) { seen.push_back("reply " + what); };
    };
    connection.send("Target.setDiscoverTargets", Value::object({{"discover", Value(true)}}), {},
                    replied("Target.setDiscoverTargets"));
    connection.send("Target.setAutoAttach", Value::object({{"autoAttach", Value(true)}, {"flatten", Value(true)}}), {},
                    replied("Target.setAutoAttach"));
    ASSERT_TRUE(pumpUntil([&] { return !pageSession.empty(); }));
    Value patterns = Value::array();
    patterns.push(
        Value::object({{"urlPattern", Value("https://quillora.invalid/*")}, {"requestStage", Value("Request")}}));
    // Has to precede the navigation, or the document's request would not be paused and its place
    // in the order could not be seen.
    connection.send("Fetch.enable", Value::object({{"patterns", patterns}}), pageSession);
    connection.send("Page.navigate", Value::object({{"url", Value("https://quillora.invalid/game.html")}}), pageSession,
                    replied("Page.navigate"));
    ASSERT_TRUE(pumpUntil([&] { return loaded; }));

    // Only the first occurrence counts, and an entry that did not come yields the list's size.
    const auto at = [&](const std::string& entry) { return std::find(seen.begin(), seen.end(), entry) - seen.begin(); };
    // Each pair is the entry expected earlier and the one expected later. From the document's
    // request on, the pairs form nearly a chain, so a failure points to the step that moved.
    const std::pair<std::string, std::string> earlierLater[] = {
        {"Target.targetCreated browser_ui", "reply Target.setDiscoverTargets"},
        {"Target.targetCreated page", "reply Target.setDiscoverTargets"},
        {"Target.attachedToTarget browser_ui", "reply Target.setAutoAttach"},
        {"Target.attachedToTarget page", "reply Target.setAutoAttach"},
        {"Fetch.requestPaused game.html", "reply Page.navigate"},
        {"reply Page.navigate", "Runtime.executionContextsCleared"},
        {"Runtime.executionContextsCleared", "Page.frameNavigated"},
        {"Page.frameNavigated", "Runtime.executionContextCreated"},
        {"Runtime.executionContextCreated", "Fetch.requestPaused m1.ogg"},
        {"Fetch.requestPaused m5.ogg", "Page.loadEventFired"},
    };
    std::string all;
    for (const std::string& entry : seen) all += entry + "; ";
    for (const auto& [earlier, later] : earlierLater) {
        // A missing later entry would sit at the list's size and make the comparison below pass
        // for nothing, so its presence is checked first. A missing earlier entry needs no such
        // check: the size is not less than any position found, and the comparison fails.
        ASSERT_LT(at(later), static_cast<std::ptrdiff_t>(seen.size())) << later << " in: " << all;
        EXPECT_LT(at(earlier), at(later)) << earlier << " before " << later << " in: " << all;
    }
    // The end is not awaited here; the exit and its code are checked in the test above.
    connection.send("Browser.close");
}

}  // namespace
