// One DevTools connection as messages: commands with ids and their replies,
// events with their session, over whatever carries the bytes. Replies with
// unknown ids, undecodable or oversized messages and events nobody wants are
// dropped; nothing that arrives can make it throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "browser/devtools/wire/streamed_body.h"
#include "browser/devtools/wire/cbor.h"
#include "browser/devtools/wire/devtools_value.h"

namespace devtools {

// Larger messages than this from the browser are skipped whole.
inline constexpr std::size_t kMaxIncomingMessageBytes = 64u << 20;
// The browser's paused-request event carries an upload's body twice (as
// postData and as postDataEntries), so uploads from this size on do not fit.
inline constexpr std::size_t kMaxUploadBytes = kMaxIncomingMessageBytes / 2;

class Connection {
public:
    // A reply: the result, or an error object (result then null).
    using ReplyHandler = std::function<void(const Value& result, const Value& error)>;
    using EventHandler =
        std::function<void(const std::string& method, const Value& params, const std::string& session)>;
    // Takes a whole encoded message to carry; false when the carrier is gone.
    using Writer = std::function<bool(std::vector<unsigned char> bytes)>;

    // Takes one message as parts to carry in order; without one, the parts
    // are joined for the writer.
    using PartsWriter = std::function<bool(std::vector<std::vector<unsigned char>> parts)>;

    // Takes one message as its head, a body to read as it goes out, and its
    // tail; without one, the body is read whole first.
    using StreamWriter =
        std::function<bool(std::vector<unsigned char> head, StreamedBody body, std::vector<unsigned char> tail)>;

    explicit Connection(Writer writer, PartsWriter partsWriter = {}, StreamWriter streamWriter = {})
        : writer_(std::move(writer)), partsWriter_(std::move(partsWriter)), streamWriter_(std::move(streamWriter)),
          framer_(kMaxIncomingMessageBytes) {}

    void setEventHandler(EventHandler handler) { eventHandler_ = std::move(handler); }
    // Told of each message skipped for its size, with its first and last
    // bytes (CborFramer::kSkippedEdgeBytes each), so that what it asked can
    // still be answered.
    using SkippedHandler =
        std::function<void(const std::vector<unsigned char>& head, const std::vector<unsigned char>& tail)>;
    void setSkippedHandler(SkippedHandler handler) { skippedHandler_ = std::move(handler); }
    // Sends a command; the handler (may be empty) runs when its reply comes.
    // Returns the id, or 0 when the carrier refused the bytes.
    std::int64_t send(const std::string& method, Value params = {}, const std::string& session = {},
                      ReplyHandler onReply = {});
    // The same with a big binary member of params (bodyKey) handed over
    // without a copy.
    std::int64_t sendWithBody(const std::string& method, Value params, const std::string& bodyKey,
                              std::vector<unsigned char> body, const std::string& session = {});
    // The same with the body read only as it goes out (never held whole).
    std::int64_t sendStreamed(const std::string& method, Value params, const std::string& bodyKey, StreamedBody body,
                              const std::string& session = {});
    // Bytes read from the browser; complete messages are dispatched at once.
    void receive(const unsigned char* bytes, std::size_t count);
    // The carrier is gone: every waiting command gets an error reply.
    void closeAll();

    bool broken() const { return broken_; }
    std::size_t droppedMessages() const { return dropped_; }
    std::size_t waitingReplies() const { return pending_.size(); }

private:
    void dispatch(const Value& message);
    Value bodyCommand(std::int64_t& id, const std::string& method, Value params, const std::string& session);

    Writer writer_;
    PartsWriter partsWriter_;
    StreamWriter streamWriter_;
    CborFramer framer_;
    EventHandler eventHandler_;
    SkippedHandler skippedHandler_;
    std::map<std::int64_t, ReplyHandler> pending_;
    std::int64_t nextId_ = 1;
    std::size_t dropped_ = 0;
    bool broken_ = false;
};

}  // namespace devtools
