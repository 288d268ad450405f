// The pipe's wire format (--remote-debugging-pipe=cbor): every map and array
// is an envelope (D8 18 5A, 4-byte big-endian length) around an
// indefinite-length map or array; strings are UTF-8 text; binary is tag 22
// before a byte string. Chromium sends non-ASCII strings as UTF-16LE byte
// strings without a tag; the decoder turns them into UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/devtools/wire/devtools_value.h"

namespace devtools {

// Nesting deeper than this is refused rather than recursed into.
inline constexpr int kMaxCborDepth = 128;

// Appends the encoding of value to out. Integers outside 32 bits become
// doubles, as Chromium's parser takes no wider integers.
void encodeCbor(const Value& value, std::vector<unsigned char>& out);
std::vector<unsigned char> encodeCborMessage(const Value& message);
// The same message with a binary member bodyKey added to its params, as three
// parts to send one after the other (the body among them, moved, never
// copied): the bytes are those encodeCborMessage gives but for member order.
std::vector<std::vector<unsigned char>> encodeCborMessageWithBody(const Value& message, const std::string& bodyKey,
                                                                  std::vector<unsigned char> body);

// What goes before and after a body of bodySize bytes in that message, for a
// body sent as it is read (an envelope's length has 32 bits: the whole
// message stays under 4 GB).
struct CborFrame {
    std::vector<unsigned char> head;
    std::vector<unsigned char> tail;
};
CborFrame encodeCborFrame(const Value& message, const std::string& bodyKey, std::uint64_t bodySize);

// Decodes one whole message; none when the bytes are not one valid value.
std::optional<Value> decodeCbor(const unsigned char* bytes, std::size_t count);

// Splits a byte stream into envelope-framed messages.
class CborFramer {
public:
    explicit CborFramer(std::size_t maxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}
    void append(const unsigned char* bytes, std::size_t count);
    enum class Result { Message, NeedMore, Broken, Skipped };
    // Message: one whole message is in `message`. Broken: the stream cannot
    // be framed (it is not an envelope), nothing more will come out of it.
    // Skipped: a message over the cap has gone by; `message` holds its first
    // kSkippedEdgeBytes and skippedTail() its last, enough to tell what it was.
    Result next(std::vector<unsigned char>& message);
    const std::vector<unsigned char>& skippedTail() const { return skippedTail_; }
    // Messages over the cap are skipped whole; how many so far.
    std::size_t skippedMessages() const { return skipped_; }
    static constexpr std::size_t kSkippedEdgeBytes = 4096;

private:
    std::size_t maxMessageBytes_;
    std::vector<unsigned char> buffer_;
    std::size_t start_ = 0;
    std::size_t skipRemaining_ = 0;
    std::size_t skipped_ = 0;
    bool broken_ = false;
    bool skipToReport_ = false;
    std::vector<unsigned char> skippedHead_;
    std::vector<unsigned char> skippedTail_;
    void keepTail(const unsigned char* bytes, std::size_t count);
};

// The value of the first (or, with last, the last) text member named key in
// part of an encoded message: a byte search, for messages too big to decode
// (a text value that happens to hold the same bytes can be taken for it).
std::string findTextMember(const std::vector<unsigned char>& bytes, std::string_view key, bool last = false);

}  // namespace devtools
