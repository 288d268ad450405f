// The fake browser's side of the DevTools conversation: answers the commands
// the shell's layer sends, announces the first tab, and on a navigation to
// the content origin asks for the game document and the five tracks through
// Fetch, compares what it gets with the packaged files, reports the result
// as page messages, posts one shader compile as the hook script would, and
// ends with the page's window.close().
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "browser/devtools/wire/devtools_value.h"

namespace fake {

struct ProtocolOptions {
    std::string assetsFolder;  // where game.html and m1..m5.ogg lie
    std::string facts;         // how the pipes arrived, told in Browser.getVersion
    // Files beside a start document: asked for after the document and
    // compared with the copies in besideFolder (as is the document when there).
    std::string besideFolder;
    std::vector<std::string> besideNames;
    bool closeAfterContent = true;
    // Called once the page's load event was sent (on the conversation's thread).
    std::function<void()> onLoaded;
};

class Protocol {
public:
    using Send = std::function<void(const devtools::Value& message)>;
    Protocol(ProtocolOptions options, Send send) : options_(std::move(options)), send_(std::move(send)) {}

    // One command from the shell. Returns false once Browser.close came.
    bool handle(const devtools::Value& message);
    // A log line from the page ("fake browser: " and text), once the page
    // has its binding and a context; false before.
    bool pageMessage(const std::string& text);

private:
    void reply(const devtools::Value& message, devtools::Value result);
    void event(const std::string& method, devtools::Value params, const std::string& session = kPageSession);
    void navigate(const std::string& url);
    void requestNext();
    void onAnswered(const devtools::Value& params, bool fulfilled);
    void finishLoad();
    // The navigation's answer, the old document's contexts gone, the new
    // frame and its context, as Chromium tells them at commit.
    void commit();
    bool intercepted(const std::string& url) const;

    static constexpr const char* kPageSession = "fake-page-session";
    static constexpr const char* kPageTarget = "fake-page-target";
    static constexpr const char* kUiSession = "fake-ui-session";
    static constexpr const char* kUiTarget = "fake-ui-target";

    ProtocolOptions options_;
    Send send_;
    std::string url_ = "about:blank";
    std::string binding_;
    std::vector<std::string> patterns_;
    bool pageAnnounced_ = false;
    // The content run: what is still to ask for, and the findings so far.
    std::vector<std::string> toRequest_;
    std::string waitingFor_;
    int requestNumber_ = 0;
    std::vector<std::string> findings_;
    // From each request's pause to its answer, summed over the content run:
    // the shell's share of the run's time.
    std::chrono::steady_clock::time_point pausedAt_;
    std::chrono::steady_clock::duration answering_ {};
    int contextId_ = 0;
    // The Page.navigate waiting for its answer, and whether its document committed.
    devtools::Value navigation_;
    bool committed_ = true;
};

}  // namespace fake
