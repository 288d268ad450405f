/*
 * Turns Value trees into the pipe's bytes and back, and cuts the incoming stream into messages.
 * Encoding appends recursively to one vector and fills in each envelope's length once its contents
 * are written; the variants with a body build the bytes around it, so the body itself need not
 * pass through the encoder. On the way in, CborFramer finds a message's end from its seven header
 * bytes alone, and decodeCbor then walks the message with a cursor that is checked against the end
 * before each read. A message over the framer's cap is never decoded: only its edges are kept, and
 * findTextMember can search such pieces.
 */
#include "browser/devtools/wire/cbor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/text.h"

namespace devtools {

namespace {

// The 5A form always spends four bytes on the length, so the header has a fixed size and can be
// patched after the contents are known.
constexpr unsigned char kEnvelopeTag0 = 0xD8, kEnvelopeTag1 = 0x18, kEnvelopeLength = 0x5A;
constexpr unsigned char kBinaryTag = 0xD6;
constexpr unsigned char kMapStart = 0xBF, kArrayStart = 0x9F, kStop = 0xFF;
constexpr std::size_t kEnvelopeHeader = 7;

// Packs the major type into the top three bits and picks the shortest form that holds the value:
// under 24 it sits in the first byte, otherwise 24 to 27 announce 1, 2, 4 or 8 big-endian bytes.
// Major 3 with 300 gives 79 01 2C.
void putHead(std::vector<unsigned char>& out, unsigned major, std::uint64_t value) {
    const unsigned char m = static_cast<unsigned char>(major << 5);
    if (value < 24) {
        out.push_back(m | static_cast<unsigned char>(value));
    } else if (value <= 0xFF) {
        out.push_back(m | 24);
        out.push_back(static_cast<unsigned char>(value));
    } else if (value <= 0xFFFF) {
        out.push_back(m | 25);
        for (int shift = 8; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
    } else if (value <= 0xFFFFFFFFu) {
        out.push_back(m | 26);
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
    } else {
        out.push_back(m | 27);
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

// The length counts UTF-8 bytes, not characters.
void putText(std::vector<unsigned char>& out, const std::string& text) {
    putHead(out, 3, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

// The shifts write the high byte first whatever the host's byte order; 1.0 becomes FB 3F F0 and
// six zero bytes.
void putDouble(std::vector<unsigned char>& out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    out.push_back(0xFB);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(bits >> shift));
}

// Writes the envelope header with a placeholder length; returns its position.
std::size_t openEnvelope(std::vector<unsigned char>& out) {
    // A position is kept rather than a pointer, because later appends may reallocate the vector.
    const std::size_t at = out.size();
    out.insert(out.end(), {kEnvelopeTag0, kEnvelopeTag1, kEnvelopeLength, 0, 0, 0, 0});
    return at;
}

// Must run after everything inside has been appended, since the length is whatever follows the
// seven header bytes. An empty array ends up as D8 18 5A 00 00 00 02 9F FF: two bytes, the start
// and the stop.
void closeEnvelope(std::vector<unsigned char>& out, std::size_t at) {
    const std::uint64_t length = out.size() - at - kEnvelopeHeader;
    for (int i = 0; i < 4; ++i) out[at + 3 + i] = static_cast<unsigned char>(length >> (24 - 8 * i));
}

// Recursive descent over bytes it borrows, which must outlive it. After a false return the cursor
// and the output may be half advanced, so the whole decode has to be given up.
class Decoder {
public:
    Decoder(const unsigned char* bytes, std::size_t count) : p_(bytes), end_(bytes + count) {}

    // Reads one value at the cursor and leaves the cursor just behind it. The first check also
    // guarantees that the initial byte can be read.
    bool value(Value& out, int depth) {
        if (depth > kMaxCborDepth || p_ >= end_) return false;
        const unsigned char initial = *p_;
        if (initial == kEnvelopeTag0) {
            if (end_ - p_ < 2 || p_[1] != kEnvelopeTag1) return false;
            p_ += 2;
            std::uint64_t length;
            // The length is compared with what remains before it is added to the pointer, so a
            // huge 64-bit length cannot carry the pointer past the buffer.
            if (!head(2, length) || length > static_cast<std::uint64_t>(end_ - p_)) return false;
            const unsigned char* envelopeEnd = p_ + length;
            // An envelope holds one map or array and counts no level of its own.
            if (length == 0 || ((*p_ >> 5) != 4 && (*p_ >> 5) != 5)) return false;
            // The inner decoder ends where the envelope ends, so the contents cannot read beyond
            // it; they must also use it up exactly, or the message is refused.
            Decoder inner(p_, static_cast<std::size_t>(length));
            if (!inner.value(out, depth) || inner.p_ != envelopeEnd) return false;
            p_ = envelopeEnd;
            return true;
        }
        // The tag must be followed directly by a byte string: D6 43 01 02 03 gives three bytes of
        // binary. Without the tag the same string would be taken as UTF-16 text.
        if (initial == kBinaryTag) {
            ++p_;
            std::uint64_t length;
            if (!head(2, length) || length > static_cast<std::uint64_t>(end_ - p_)) return false;
            out = Value::binary(Value::Bytes(p_, p_ + length));
            p_ += length;
            return true;
        }
        const unsigned major = initial >> 5;
        const unsigned minor = initial & 31;
        switch (major) {
        case 0: {
            std::uint64_t n;
            if (!head(0, n)) return false;
            // Values above INT64_MAX do not fit the integer type and become doubles, losing their
            // low digits.
            out = n <= static_cast<std::uint64_t>(INT64_MAX) ? Value(static_cast<std::int64_t>(n))
                                                             : Value(static_cast<double>(n));
            return true;
        }
        case 1: {
            std::uint64_t n;
            if (!head(1, n)) return false;
            // The wire holds n for the number -1 - n: byte 20 is -1, and 38 63 has n = 99 and
            // gives -100. From n = INT64_MAX upwards the result is a double.
            out = n < static_cast<std::uint64_t>(INT64_MAX) ? Value(-1 - static_cast<std::int64_t>(n))
                                                            : Value(-1.0 - static_cast<double>(n));
            return true;
        }
        case 2: {  // untagged byte string: a UTF-16LE text
            std::uint64_t length;
            // Each UTF-16 unit takes two bytes, so an odd length is refused. 42 E9 00 holds one
            // unit, U+00E9, low byte first.
            if (!head(2, length) || length > static_cast<std::uint64_t>(end_ - p_) || length % 2) return false;
            std::u16string text(static_cast<std::size_t>(length / 2), u'\0');
            for (std::size_t i = 0; i < text.size(); ++i)
                text[i] = static_cast<char16_t>(p_[2 * i] | (p_[2 * i + 1] << 8));
            p_ += length;
            out = Value(toUtf8(text));
            return true;
        }
        case 3: {
            std::uint64_t length;
            if (!head(3, length) || length > static_cast<std::uint64_t>(end_ - p_)) return false;
            out = Value(std::string(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(length)));
            p_ += length;
            return true;
        }
        case 4: {
            Value::Array items;
            if (minor == 31) {
                ++p_;
                // The stop has to be looked for before value() is called, which would take FF for
                // a malformed simple value.
                while (p_ < end_ && *p_ != kStop) {
                    items.emplace_back();
                    // The item is decoded in place. The reference stays valid because the
                    // recursion fills that item and does not grow this vector.
                    if (!value(items.back(), depth + 1)) return false;
                }
                // The bytes ran out before the stop, so the array is cut short.
                if (p_ >= end_) return false;
                ++p_;
            } else {
                std::uint64_t count;
                // Each item takes at least one byte, so a count above the bytes left cannot be
                // honest and is refused before the loop starts.
                if (!head(4, count) || count > static_cast<std::uint64_t>(end_ - p_)) return false;
                for (std::uint64_t i = 0; i < count; ++i) {
                    items.emplace_back();
                    if (!value(items.back(), depth + 1)) return false;
                }
            }
            out = Value::array(std::move(items));
            return true;
        }
        case 5: {
            Value::Object members;
            // Reads one key and its value. A key may come as UTF-8 or UTF-16, as both decode to a
            // string; any other type fails the map. Repeated keys are appended in the order they
            // come.
            auto member = [&]() {
                Value key;
                if (!value(key, depth + 1) || !key.isString()) return false;
                members.emplace_back(key.asString(), Value());
                return value(members.back().second, depth + 1);
            };
            if (minor == 31) {
                ++p_;
                while (p_ < end_ && *p_ != kStop)
                    if (!member()) return false;
                if (p_ >= end_) return false;
                ++p_;
            } else {
                std::uint64_t count;
                // A pair needs at least two bytes, so this bound is loose; it still limits the
                // loop, and member() fails once the bytes run out.
                if (!head(5, count) || count > static_cast<std::uint64_t>(end_ - p_)) return false;
                for (std::uint64_t i = 0; i < count; ++i)
                    if (!member()) return false;
            }
            out = Value::object(std::move(members));
            return true;
        }
        case 6: {  // another tag: the tagged value stands for itself
            std::uint64_t tag;
            if (!head(6, tag)) return false;
            // The extra level makes a long chain of tags run into the depth limit instead of
            // exhausting the stack.
            return value(out, depth + 1);
        }
        // Only major type 7 gets here. A stop byte standing where a value is due also lands here
        // and is refused.
        default:
            return simple(out);
        }
    }

    bool atEnd() const { return p_ == end_; }

private:
    // Reads an initial byte of the expected major type and its argument, moving past both. Minor
    // values 24 to 27 mean 1, 2, 4 or 8 further bytes, so 19 01 2C gives 300. 28 to 31 are
    // refused, which rules out strings of indefinite length; arrays and maps test for 31 before
    // they call this.
    bool head(unsigned major, std::uint64_t& value) {
        if (p_ >= end_ || (*p_ >> 5) != major) return false;
        const unsigned minor = *p_ & 31;
        ++p_;
        if (minor < 24) {
            value = minor;
            return true;
        }
        if (minor > 27) return false;
        const std::size_t width = std::size_t(1) << (minor - 24);
        if (static_cast<std::size_t>(end_ - p_) < width) return false;
        value = 0;
        for (std::size_t i = 0; i < width; ++i) value = (value << 8) | *p_++;
        return true;
    }

    // The caller has already checked that one byte is there. Half-precision floats (F9) are among
    // the forms refused.
    bool simple(Value& out) {
        const unsigned char initial = *p_++;
        switch (initial) {
        case 0xF4:
            out = Value(false);
            return true;
        case 0xF5:
            out = Value(true);
            return true;
        case 0xF6:
        // CBOR's undefined is folded into null.
        case 0xF7:
            out = Value();
            return true;
        case 0xFA: {
            if (end_ - p_ < 4) return false;
            std::uint32_t bits = 0;
            for (int i = 0; i < 4; ++i) bits = (bits << 8) | *p_++;
            float f;
            std::memcpy(&f, &bits, sizeof f);
            // Widening a float to a double is exact.
            out = Value(static_cast<double>(f));
            return true;
        }
        case 0xFB: {
            if (end_ - p_ < 8) return false;
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits = (bits << 8) | *p_++;
            double d;
            std::memcpy(&d, &bits, sizeof d);
            out = Value(d);
            return true;
        }
        default:
            return false;
        }
    }

    // Never moves past end_, which keeps the differences end_ - p_ from going negative before they
    // are cast to unsigned.
    const unsigned char* p_;
    const unsigned char* end_;
};

}  // namespace

// Recursion closes inner envelopes before outer ones, so each outer length already counts the
// finished inner bytes.
void encodeCbor(const Value& value, std::vector<unsigned char>& out) {
    switch (value.type()) {
    case Value::Type::Null:
        out.push_back(0xF6);
        break;
    case Value::Type::Bool:
        out.push_back(value.asBool() ? 0xF5 : 0xF4);
        break;
    case Value::Type::Int: {
        const std::int64_t n = value.asInt();
        // Negative numbers within the range are stored as -1 - n: -5 becomes 4 under major type 1,
        // the single byte 24.
        if (n < INT32_MIN || n > INT32_MAX)
            putDouble(out, static_cast<double>(n));
        else if (n >= 0)
            putHead(out, 0, static_cast<std::uint64_t>(n));
        else
            putHead(out, 1, static_cast<std::uint64_t>(-1 - n));
        break;
    }
    case Value::Type::Double:
        putDouble(out, value.asDouble());
        break;
    case Value::Type::String:
        putText(out, value.asString());
        break;
    case Value::Type::Binary: {
        const Value::Bytes& bytes = value.asBinary();
        out.push_back(kBinaryTag);
        putHead(out, 2, bytes.size());
        out.insert(out.end(), bytes.begin(), bytes.end());
        break;
    }
    case Value::Type::Array: {
        const std::size_t at = openEnvelope(out);
        out.push_back(kArrayStart);
        for (const Value& item : value.items()) encodeCbor(item, out);
        out.push_back(kStop);
        closeEnvelope(out, at);
        break;
    }
    case Value::Type::Object: {
        const std::size_t at = openEnvelope(out);
        out.push_back(kMapStart);
        for (const auto& [key, member] : value.members()) {
            putText(out, key);
            encodeCbor(member, out);
        }
        out.push_back(kStop);
        closeEnvelope(out, at);
        break;
    }
    }
}

// Gives the encoded message cut open at the place of the body. Only the body's size is needed, so
// the head can be sent before the body has been read.
CborFrame encodeCborFrame(const Value& message, const std::string& bodyKey, std::uint64_t bodySize) {
    // The message without its parameters, then the parameters last, with the
    // body their last member: everything after the body is the two stops.
    Value outer = Value::object();
    for (const auto& [key, member] : message.members())
        if (key != "params") outer.set(key, member);
    CborFrame frame;
    std::vector<unsigned char>& head = frame.head;
    head = encodeCborMessage(outer);
    // Takes off the outer map's stop so that one more member can be appended; the stop comes back
    // in the tail.
    head.pop_back();
    putText(head, "params");
    std::vector<unsigned char> params;
    // Parameters that are absent or not an object become an empty object, so the body has a map to
    // sit in.
    encodeCbor(message["params"].isObject() ? message["params"] : Value::object(), params);
    params.pop_back();
    putText(params, bodyKey);
    // The body's tag and length belong to the head; its raw bytes must follow with nothing
    // between.
    params.push_back(kBinaryTag);
    putHead(params, 2, bodySize);
    const std::size_t paramsAt = head.size();
    head.insert(head.end(), params.begin(), params.end());
    // Each envelope's length counts the body and the stops that follow it.
    const auto setLength = [&head](std::size_t at, std::uint64_t length) {
        for (int i = 0; i < 4; ++i) head[at + 3 + i] = static_cast<unsigned char>(length >> (24 - 8 * i));
    };
    // One stop lies inside the params envelope, and both lie inside the outer one. With empty
    // params, key "data" and a body of 10 bytes, params takes 15 bytes so far, and its length is
    // 15 - 7 + 10 + 1 = 19.
    setLength(paramsAt, head.size() - paramsAt - kEnvelopeHeader + bodySize + 1);
    setLength(0, head.size() - kEnvelopeHeader + bodySize + 2);
    frame.tail = {kStop, kStop};
    return frame;
}

std::vector<std::vector<unsigned char>> encodeCborMessageWithBody(const Value& message, const std::string& bodyKey,
                                                                  std::vector<unsigned char> body) {
    // The size is read here, before the body is moved into the parts.
    CborFrame frame = encodeCborFrame(message, bodyKey, body.size());
    std::vector<std::vector<unsigned char>> parts;
    parts.push_back(std::move(frame.head));
    parts.push_back(std::move(body));
    parts.push_back(std::move(frame.tail));
    return parts;
}

std::vector<unsigned char> encodeCborMessage(const Value& message) {
    std::vector<unsigned char> out;
    std::size_t estimate = 64;
    // Reserves room for the large pieces up front to avoid repeated regrowth. Only binary members
    // directly in params are counted; the estimate is a hint, and the vector still grows when it
    // is too small.
    for (const auto& [key, member] : message["params"].members())
        if (member.type() == Value::Type::Binary) estimate += member.asBinary().size();
    out.reserve(estimate);
    encodeCbor(message, out);
    return out;
}

// Bytes left over after the first value make the whole input invalid.
std::optional<Value> decodeCbor(const unsigned char* bytes, std::size_t count) {
    Decoder decoder(bytes, count);
    Value value;
    if (!decoder.value(value, 0) || !decoder.atEnd()) return std::nullopt;
    return value;
}

// Takes chunks of any size, cut anywhere. The messages are then fetched with next().
void CborFramer::append(const unsigned char* bytes, std::size_t count) {
    if (broken_) return;
    // Bytes of a message over the cap are dropped as they come, never kept.
    const std::size_t drop = skipRemaining_ < count ? skipRemaining_ : count;
    // Dropped bytes still pass through keepTail, as the end of the skipped message may be among
    // them.
    keepTail(bytes, drop);
    skipRemaining_ -= drop;
    bytes += drop;
    count -= drop;
    // When all buffered bytes have been used the buffer is emptied without moving anything; a
    // partial rest is moved by next().
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + count);
}

// Meant to be called until it gives NeedMore or Broken, as one chunk may complete several
// messages. `message` is written only for Message and Skipped.
CborFramer::Result CborFramer::next(std::vector<unsigned char>& message) {
    for (;;) {
        if (broken_) return Result::Broken;
        // A skipped message is reported only after its last byte has gone by, when the kept tail
        // is complete.
        if (skipRemaining_ > 0) return Result::NeedMore;
        if (skipToReport_) {
            skipToReport_ = false;
            message.swap(skippedHead_);
            skippedHead_.clear();
            return Result::Skipped;
        }
        const std::size_t available = buffer_.size() - start_;
        if (available < kEnvelopeHeader) {
            // Moves the unread rest to the front, so messages already handed out do not pile up in
            // the buffer.
            if (start_ > 0) {
                buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
                start_ = 0;
            }
            return Result::NeedMore;
        }
        const unsigned char* head = buffer_.data() + start_;
        // Only the four-byte length form is accepted here, though the decoder takes other widths.
        // After a mismatch there is no known place to resume, so the state is final.
        if (head[0] != kEnvelopeTag0 || head[1] != kEnvelopeTag1 || head[2] != kEnvelopeLength) {
            broken_ = true;
            buffer_.clear();
            start_ = 0;
            return Result::Broken;
        }
        // Each byte is widened before the shift; as an int, a first byte of 80 or more would
        // overflow when shifted by 24.
        const std::size_t length = (std::size_t(head[3]) << 24) | (std::size_t(head[4]) << 16) |
                                   (std::size_t(head[5]) << 8) | std::size_t(head[6]);
        const std::size_t total = kEnvelopeHeader + length;
        // The cap counts the header too: with a cap of 100, a length of 94 makes 101 and is
        // skipped.
        if (total > maxMessageBytes_) {
            ++skipped_;
            const std::size_t have = available < total ? available : total;
            skippedHead_.assign(head, head + (have < kSkippedEdgeBytes ? have : kSkippedEdgeBytes));
            skippedTail_.clear();
            keepTail(head, have);
            skipToReport_ = true;
            start_ += have;
            // What has not arrived yet is left for append to drop: of 10000 bytes with 3000
            // buffered, 7000 remain. If the whole message was already here this is 0, and the next
            // round reports it at once.
            skipRemaining_ = total - have;
            continue;
        }
        if (available < total) {
            if (start_ > 0) {
                buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
                start_ = 0;
            }
            return Result::NeedMore;
        }
        // The envelope header stays in the message, since decodeCbor expects it.
        message.assign(head, head + total);
        start_ += total;
        return Result::Message;
    }
}

}  // namespace devtools

namespace devtools {

// Keeps the last kSkippedEdgeBytes of a message that arrives in pieces. A large piece replaces
// what was held; a small one is appended and the front trimmed: 4000 held plus 200 new makes 4200,
// so the first 104 go.
void CborFramer::keepTail(const unsigned char* bytes, std::size_t count) {
    if (count >= kSkippedEdgeBytes) {
        skippedTail_.assign(bytes + count - kSkippedEdgeBytes, bytes + count);
        return;
    }
    skippedTail_.insert(skippedTail_.end(), bytes, bytes + count);
    if (skippedTail_.size() > kSkippedEdgeBytes)
        skippedTail_.erase(skippedTail_.begin(),
                           skippedTail_.begin() + static_cast<std::ptrdiff_t>(skippedTail_.size() - kSkippedEdgeBytes));
}

std::string findTextMember(const std::vector<unsigned char>& bytes, std::string_view key, bool last) {
    // Up to 23 characters, the key's header is a single byte, which is the only form searched for.
    if (key.empty() || key.size() > 23) return {};
    // The key as a short text string: its header byte, then its characters.
    std::vector<unsigned char> pattern;
    // For "id" the pattern is 62 69 64.
    pattern.push_back(static_cast<unsigned char>(0x60 + key.size()));
    pattern.insert(pattern.end(), key.begin(), key.end());
    std::string found;
    // The strict comparison leaves at least one byte after the key for the value's header.
    for (std::size_t at = 0; at + pattern.size() < bytes.size(); ++at) {
        if (!std::equal(pattern.begin(), pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at))) continue;
        std::size_t value = at + pattern.size();
        const unsigned char header = bytes[value++];
        std::size_t length = 0;
        // 60 to 77 carry a length of 0 to 23 in the byte itself, 78 has one length byte and 79
        // two. After any other header, such as a number or a UTF-16 string, the search goes on.
        if (header >= 0x60 && header <= 0x77) {
            length = header - 0x60u;
        } else if (header == 0x78 && value < bytes.size()) {
            length = bytes[value++];
        } else if (header == 0x79 && value + 1 < bytes.size()) {
            length = (std::size_t(bytes[value]) << 8) | bytes[value + 1];
            value += 2;
        } else {
            continue;
        }
        // A value cut off by the end of the piece is passed over, and an earlier match is kept.
        if (value + length > bytes.size()) continue;
        found.assign(reinterpret_cast<const char*>(bytes.data() + value), length);
        if (!last) return found;
    }
    // An empty result means either no match or an empty text.
    return found;
}

}  // namespace devtools
