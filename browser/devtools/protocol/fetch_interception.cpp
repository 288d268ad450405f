#include "browser/devtools/protocol/fetch_interception.h"

#include <cctype>

#include "browser/devtools/protocol/body_reader.h"
#include "browser/devtools/protocol/browser_link.h"
#include "browser/devtools/protocol/byte_range.h"
#include "browser/devtools/wire/cbor.h"
#include "browser/devtools/protocol/interface_objects.h"
#include "base/byte_stream.h"
#include "base/text.h"
#include "diagnostics/session_log.h"

namespace devtools {

namespace {

// The largest body handed over whole (no Range) when it is streamed: the
// largest fulfil message Chromium 156 took here (2016 MB; one of 2047 MB
// got no answer, 2 GB ended the browser: browser_big_file_bench --largest).
constexpr std::uint64_t kMaxStreamedBodyBytes = 2016ull << 20;
// The same where the carrier takes a message whole: the shell then holds the
// body, as much as it takes in one message.
constexpr std::uint64_t kMaxHeldBodyBytes = kMaxIncomingMessageBytes;

// A request header's value; names compare without regard to case.
std::string headerValue(const Value& headers, std::string_view lowerName) {
    if (!headers.isObject()) return {};
    for (const auto& [name, value] : headers.members()) {
        if (name.size() != lowerName.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i]))) == lowerName[i];
        if (same) return value.asString();
    }
    return {};
}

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

}  // namespace

ResponseRef makeResponse(StreamRef body, int statusCode, std::u16string_view reasonPhrase,
                         std::u16string_view headers) {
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
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && colon > 0) {
            std::size_t valueAt = colon + 1;
            while (valueAt < line.size() && line[valueAt] == ' ') ++valueAt;
            response->headers.emplace_back(line.substr(0, colon), line.substr(valueAt));
        }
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
    const std::string uri = request["url"].asString() + request["urlFragment"].asString();
    auto target = view();
    ResponseRef response;
    if (target) {
        RequestArgs args(fromUtf8(uri));
        target->resourceRequested.raiseEach(
            [&response](RequestArgs& raised) {
                if (raised.response()) response = raised.response();
            },
            args);
    }
    auto* answer = dynamic_cast<DevToolsResponse*>(response.get());
    if (!answer || !answer->body) {
        // As an unresolvable host would, without asking the network.
        connection_.send("Fetch.failRequest",
                         object({{"requestId", Value(requestId)}, {"errorReason", Value("NameNotResolved")}}), session);
        return;
    }
    fulfil(requestId, session, uri, *answer, headerValue(request["headers"], "range"));
}

namespace {

Value fulfilParams(const std::string& requestId, int status, const std::string& reason,
                   const std::vector<std::pair<std::string, std::string>>& headers, std::uint64_t bodySize) {
    Value list = Value::array();
    for (const auto& [name, value] : headers) list.push(object({{"name", Value(name)}, {"value", Value(value)}}));
    if (status == 206)
        list.push(object({{"name", Value("Content-Length")}, {"value", Value(std::to_string(bodySize))}}));
    Value message =
        object({{"requestId", Value(requestId)}, {"responseCode", Value(status)}, {"responseHeaders", list}});
    if (!reason.empty()) message.set("responsePhrase", Value(reason));
    return message;
}

}  // namespace

// The answer goes to the browser as one message with its body. Where the
// browser's process can, the body is read from the stream a slice at a time
// as the pipe takes it, so the shell never holds it; else it is read whole,
// in steps off the request's handler. A Range asks for a part (media do):
// that part, at most a slice, with status 206. A whole body is bounded by
// what the browser takes in one message (and, where the shell holds it, by
// what the shell takes in one).
void BrowserLink::fulfil(const std::string& requestId, const std::string& session, const std::string& uri,
                         const DevToolsResponse& answer, const std::string& rangeHeader) {
    std::uint64_t size = 0;
    const bool sized = answer.body->size(size);
    const bool streamed = sized && process_ && process_->streamsBodies();
    const std::uint64_t wholeBound = streamed ? kMaxStreamedBodyBytes : kMaxHeldBodyBytes;
    ByteRange range;
    if (sized && answer.status == 200) range = rangeFor(rangeHeader, size);
    int status = answer.status;
    std::string reason = answer.reason;
    std::vector<std::pair<std::string, std::string>> headers = answer.headers;
    std::uint64_t offset = 0, count = sized ? size : wholeBound + 1;
    const std::string total = sized ? std::to_string(size) : "*";
    if (range.kind == ByteRange::Kind::Part) {
        status = 206;
        reason = "Partial Content";
        offset = range.first;
        count = range.last - range.first + 1;
        headers.emplace_back("Content-Range",
                             "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + total);
    } else if (range.kind == ByteRange::Kind::Unsatisfiable) {
        status = 416;
        reason = "Range Not Satisfiable";
        count = 0;
        headers.emplace_back("Content-Range", "bytes */" + total);
    } else if (sized && size > wholeBound) {
        refuseTooLarge(requestId, session, uri, size, wholeBound);
        return;
    }
    if (sized && answer.status == 200) headers.emplace_back("Accept-Ranges", "bytes");

    if (streamed) {
        StreamRef stream = answer.body;
        if (count > 0 && !stream->seek(offset)) count = 0;
        StreamedBody body;
        body.size = count;
        body.read = [stream](unsigned char* into, std::size_t bytes) { return stream->read(into, bytes); };
        connection_.sendStreamed("Fetch.fulfillRequest", fulfilParams(requestId, status, reason, headers, count),
                                 "body", std::move(body), session);
        return;
    }
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    readBodySlice(answer.body, offset, count,
                  [weak, requestId, session, uri, status, reason, headers](std::vector<unsigned char> body) {
                      auto self = weak.lock();
                      if (!self || !self->alive()) return;
                      if (body.size() > kMaxHeldBodyBytes) {
                          self->refuseTooLarge(requestId, session, uri, body.size(), kMaxHeldBodyBytes);
                          return;
                      }
                      Value message = fulfilParams(requestId, status, reason, headers, body.size());
                      self->connection_.sendWithBody("Fetch.fulfillRequest", std::move(message), "body",
                                                     std::move(body), session);
                  });
}

// A request whose event was too big to take in (a huge upload): it is failed
// all the same, or the page would wait for it forever.
void BrowserLink::onSkipped(const std::vector<unsigned char>& head, const std::vector<unsigned char>& tail) {
    if (findTextMember(head, "method") != "Fetch.requestPaused") return;
    const std::string requestId = findTextMember(head, "requestId");
    if (requestId.empty()) return;
    logFormat(u"[RES ERROR] request too large to take in (an upload of %s or more): %s", sizeText(kMaxUploadBytes),
              fromUtf8(findTextMember(head, "url")));
    connection_.send("Fetch.failRequest", object({{"requestId", Value(requestId)}, {"errorReason", Value("Failed")}}),
                     findTextMember(tail, "sessionId", true));
}

void BrowserLink::refuseTooLarge(const std::string& requestId, const std::string& session, const std::string& uri,
                                 std::uint64_t size, std::uint64_t bound) {
    logFormat(u"[RES ERROR] too large to hand to the browser in one piece (%s, at most %s without a Range): %s",
              sizeText(size), sizeText(bound), fromUtf8(uri));
    connection_.send("Fetch.failRequest", object({{"requestId", Value(requestId)}, {"errorReason", Value("Failed")}}),
                     session);
}

}  // namespace devtools
