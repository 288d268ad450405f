/*
 * Answers page requests from inside the program instead of the network. setFetchPatterns sends the
 * URL patterns to the sessions, a matching request is paused, and onRequestPaused offers it to the
 * view's resourceRequested handlers. Their response, or a failure if there is none, goes back to
 * the session that paused the request. Handlers need to pass on objects built by makeResponse,
 * since another response type is treated as no answer.
 */
#include "browser/devtools/fetch_interception.h"

#include "browser/devtools/browser_link.h"
#include "browser/devtools/interface_objects.h"
#include "base/byte_stream.h"
#include "base/text.h"

namespace devtools {

namespace {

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

} // namespace

ResponseRef makeResponse(StreamRef body, int statusCode, std::u16string_view reasonPhrase, std::u16string_view headers) {
    auto response = std::make_shared<DevToolsResponse>();
    response->body = std::move(body);
    response->status = statusCode;
    response->reason = toUtf8(reasonPhrase);
    const std::string block = toUtf8(headers);
    std::size_t at = 0;
    while (at < block.size()) {
        std::size_t end = block.find('\n', at);
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(at, end - at);
        // Lines may end in CRLF or a bare LF. For "Content-Type: text/html\r" the CR is dropped,
        // the colon is at 12 and the value starts at 14, past the space.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t colon = line.find(':');
        // Lines without a colon, or with an empty name before it, are skipped without failing the
        // whole response.
        if (colon != std::string::npos && colon > 0) {
            std::size_t valueAt = colon + 1;
            while (valueAt < line.size() && line[valueAt] == ' ') ++valueAt;
            response->headers.emplace_back(line.substr(0, colon), line.substr(valueAt));
        }
        // After a last line without a newline, this is size + 1, which ends the loop.
        at = end + 1;
    }
    return response;
}

// The pattern list is built here once per filter change; frame sessions
// attached later get the same parameters.
void BrowserLink::setFetchPatterns(const std::vector<std::string>& patterns) {
    Value list = Value::array();
    for (const std::string& pattern : patterns)
        list.push(object({{"urlPattern", Value(pattern)}, {"requestStage", Value("Request")}}));
    documents_.fetchEnable = object({{"patterns", list}});
    documents_.fetchEnabled = !patterns.empty();
    sendEverywhere("Fetch.enable", documents_.fetchEnable);
}

void BrowserLink::onRequestPaused(const Value& params, const std::string& session) {
    const std::string requestId = params["requestId"].asString();
    if (requestId.empty()) return;
    const Value& request = params["request"];
    // The protocol reports the fragment, with its '#', apart from the URL; joined, handlers see
    // the full address.
    const std::string uri = request["url"].asString() + request["urlFragment"].asString();
    auto target = view();
    ResponseRef response;
    if (target) {
        RequestArgs args(fromUtf8(uri));
        target->resourceRequested.raiseEach(
            [&response](RequestArgs& raised) {
                // A null response leaves an earlier one in place; a later non-null one replaces
                // it.
                if (raised.response()) response = raised.response();
            },
            args);
    }
    // The cast gives null for a null response too, so a missing view, a silent handler and a
    // foreign type all end in the failure below. The raw pointer stays valid because response
    // holds the object until the function returns.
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
    // The stream may have been read before, so rewind it to send the body from its first byte.
    answer->body->seek(0);
    Value fulfil = object({{"requestId", Value(requestId)},
                           {"responseCode", Value(answer->status)},
                           {"responseHeaders", headers}});
    // Without a phrase the browser supplies the standard one for the status code.
    if (!answer->reason.empty()) fulfil.set("responsePhrase", Value(answer->reason));
    fulfil.set("body", Value::binary(readAll(*answer->body)));
    connection_.send("Fetch.fulfillRequest", std::move(fulfil), session);
}

} // namespace devtools
