/*
 * Sends numbered commands over the pipe and sorts what comes back: a message with a numeric id
 * goes to the handler waiting for it, the others to the event handler. send() files its handler in
 * pending_; receive() feeds the framer, decodes each whole message and hands it to dispatch(),
 * which takes the handler out again. broken_ ends all sending, and closeAll() answers with an
 * error whatever is still waiting.
 */
#include "browser/devtools/wire/devtools_connection.h"

namespace devtools {

// Returns the command's id, or 0 when it was not sent.
std::int64_t Connection::send(const std::string& method, Value params, const std::string& session,
                              ReplyHandler onReply) {
    if (broken_) return 0;
    const std::int64_t id = nextId_++;
    if (nextId_ > 0x7FFFFFFF) nextId_ = 1;  // Chromium takes 32-bit ids only
    Value message = Value::object();
    message.set("id", Value(id));
    message.set("method", Value(method));
    // A command without parameters leaves them out.
    if (!params.isNull()) message.set("params", std::move(params));
    if (!session.empty()) message.set("sessionId", Value(session));
    // Filed before the write, so a reply that arrives while the writer is still running finds its
    // handler. If the write fails the handler is removed uncalled, and the 0 tells the caller.
    if (onReply) pending_[id] = std::move(onReply);
    if (!writer_(encodeCborMessage(message))) {
        pending_.erase(id);
        return 0;
    }
    return id;
}

// A command that carries a body: its id, method, session and parameters.
Value Connection::bodyCommand(std::int64_t& id, const std::string& method, Value params, const std::string& session) {
    // The id is used up even when the write fails later.
    id = nextId_++;
    if (nextId_ > 0x7FFFFFFF) nextId_ = 1;
    Value message = Value::object();
    message.set("id", Value(id));
    message.set("method", Value(method));
    if (!session.empty()) message.set("sessionId", Value(session));
    message.set("params", std::move(params));
    return message;
}

// Takes no reply handler, so the answer to such a command finds nothing in pending_ and is counted
// in dropped_.
std::int64_t Connection::sendWithBody(const std::string& method, Value params, const std::string& bodyKey,
                                      std::vector<unsigned char> body, const std::string& session) {
    if (broken_) return 0;
    std::int64_t id = 0;
    const Value message = bodyCommand(id, method, std::move(params), session);
    std::vector<std::vector<unsigned char>> parts = encodeCborMessageWithBody(message, bodyKey, std::move(body));
    // The parts go out unjoined when the writer can take them; joining copies the body once more.
    if (partsWriter_) return partsWriter_(std::move(parts)) ? id : 0;
    std::vector<unsigned char> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return writer_(std::move(joined)) ? id : 0;
}

std::int64_t Connection::sendStreamed(const std::string& method, Value params, const std::string& bodyKey,
                                      StreamedBody body, const std::string& session) {
    if (!streamWriter_) return sendWithBody(method, std::move(params), bodyKey, readWholeBody(body), session);
    if (broken_) return 0;
    std::int64_t id = 0;
    const Value message = bodyCommand(id, method, std::move(params), session);
    // The lengths in the head are fixed from body.size before the body is sent, so exactly that
    // many bytes must follow.
    CborFrame frame = encodeCborFrame(message, bodyKey, body.size);
    return streamWriter_(std::move(frame.head), std::move(body), std::move(frame.tail)) ? id : 0;
}

// Handlers run inside this loop, on the caller's thread. A chunk may hold several messages or only
// a piece of one, which the framer keeps for the next call.
void Connection::receive(const unsigned char* bytes, std::size_t count) {
    framer_.append(bytes, count);
    std::vector<unsigned char> message;
    for (;;) {
        const CborFramer::Result result = framer_.next(message);
        if (result == CborFramer::Result::NeedMore) break;
        if (result == CborFramer::Result::Broken) {
            // Handlers still waiting are not answered here but by closeAll().
            broken_ = true;
            break;
        }
        if (result == CborFramer::Result::Skipped) {
            ++dropped_;
            if (skippedHandler_) skippedHandler_(message, framer_.skippedTail());
            continue;
        }
        std::optional<Value> value = decodeCbor(message.data(), message.size());
        // The framer has already passed this message's end, so one that cannot be decoded costs
        // only itself and the loop goes on.
        if (!value || !value->isObject()) {
            ++dropped_;
            continue;
        }
        dispatch(*value);
    }
}

void Connection::dispatch(const Value& message) {
    if (const Value* id = message.find("id"); id && id->isNumber()) {
        const auto found = pending_.find(id->asInt());
        if (found == pending_.end()) {
            ++dropped_;
            return;
        }
        // Taken out of the map before the call, so the handler may send new commands or close the
        // connection without disturbing an entry in use.
        ReplyHandler handler = std::move(found->second);
        pending_.erase(found);
        handler(message["result"], message["error"]);
        return;
    }
    const std::string& method = message["method"].asString();
    if (method.empty() || !eventHandler_) {
        ++dropped_;
        return;
    }
    eventHandler_(method, message["params"], message["sessionId"].asString());
}

// broken_ is set first, so a handler that tries to send again gets 0. The map is swapped out so
// that handlers cannot change it during the loop, and a second call finds nothing left to answer.
void Connection::closeAll() {
    broken_ = true;
    std::map<std::int64_t, ReplyHandler> waiting;
    waiting.swap(pending_);
    Value error = Value::object();
    error.set("code", Value(-32000));
    error.set("message", Value("browser connection closed"));
    for (auto& [id, handler] : waiting) handler(Value(), error);
}

}  // namespace devtools
