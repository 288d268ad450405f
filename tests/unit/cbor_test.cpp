// The pipe's wire format and the connection above it: what Chromium sends
// must decode, what we send must be in the framing Chromium takes, and
// nothing a broken or hostile browser writes may crash the shell.
#include <gtest/gtest.h>

#include "browser/devtools/wire/cbor.h"
#include "browser/devtools/wire/devtools_connection.h"

using devtools::Connection;
using devtools::Value;

namespace {

// Takes int so that hex literals and computed values can be mixed without a cast at each call;
// each is cut to its low 8 bits.
std::vector<unsigned char> bytesOf(std::initializer_list<int> list) {
    std::vector<unsigned char> out;
    for (int b : list) out.push_back(static_cast<unsigned char>(b));
    return out;
}

// An envelope around an indefinite map, as Chromium frames every message.
std::vector<unsigned char> envelope(std::vector<unsigned char> inner) {
    // D8 18 is the envelope's tag and 5A announces a byte string with a four-byte length, left at
    // zero until the size is known. BF opens the map, and the FF added after the content closes
    // it.
    std::vector<unsigned char> out = {0xD8, 0x18, 0x5A, 0, 0, 0, 0, 0xBF};
    for (unsigned char b : inner) out.push_back(b);
    out.push_back(0xFF);
    // Counts what follows the seven header bytes, including BF and FF, and is written highest byte
    // first. For text("key") the content is 4 bytes, out holds 8 + 4 + 1 = 13, and the length is
    // 6.
    const std::size_t length = out.size() - 7;
    out[3] = static_cast<unsigned char>(length >> 24);
    out[4] = static_cast<unsigned char>(length >> 16);
    out[5] = static_cast<unsigned char>(length >> 8);
    out[6] = static_cast<unsigned char>(length);
    return out;
}

// The length sits in the first byte itself, which works for up to 23 bytes; "body" starts with
// 0x64. A longer text needs a separate length byte and must not be built with this helper.
std::vector<unsigned char> text(const std::string& s) {
    std::vector<unsigned char> out = {static_cast<unsigned char>(0x60 + s.size())};
    for (char c : s) out.push_back(static_cast<unsigned char>(c));
    return out;
}

// Adds no framing of its own, so a finished envelope can be placed as the value after a key.
std::vector<unsigned char> join(std::initializer_list<std::vector<unsigned char>> parts) {
    std::vector<unsigned char> out;
    for (const auto& part : parts)
        for (unsigned char b : part) out.push_back(b);
    return out;
}

}  // namespace

TEST(BrowserCbor, EncodesEnvelopesTextsAndTaggedBinary) {
    Value message = Value::object();
    message.set("id", Value(1));
    message.set("method", Value("A.b"));
    Value params = Value::object();
    params.set("body", Value::binary({0x00, 0xFF}));
    message.set("params", params);
    const std::vector<unsigned char> wire = devtools::encodeCborMessage(message);
    // The 11 is BF, five bytes for "body", four for D6 42 00 FF, and the closing FF. D6 is the tag
    // that marks the byte string as binary, 42 gives it two bytes, and the first FF is data while
    // the second ends the map.
    const std::vector<unsigned char> expectedParams =
        join({bytesOf({0xD8, 0x18, 0x5A, 0, 0, 0, 11, 0xBF}), text("body"), bytesOf({0xD6, 0x42, 0x00, 0xFF, 0xFF})});
    // Members are expected in the order they were set, since the bytes are compared as a whole.
    const std::vector<unsigned char> expected =
        envelope(join({text("id"), bytesOf({0x01}), text("method"), text("A.b"), text("params"), expectedParams}));
    EXPECT_EQ(wire, expected);
}

TEST(BrowserCbor, RoundTripsEveryKindAndKeepsIntegersWithin32Bits) {
    Value value = Value::object();
    value.set("t", Value(true)).set("f", Value(false)).set("n", Value());
    // -24 is the lowest number that CBOR fits into a single byte. 5000000000 is past the 32-bit
    // limit of 2147483647, so it has to travel in another form.
    value.set("small", Value(-24)).set("big", Value(std::int64_t(5000000000)));
    value.set("pi", Value(3.25)).set("s", Value("\xC3\xA9t\xC3\xA9"));
    value.set("list", Value::array({Value(1), Value("two"), Value::object()}));
    std::vector<unsigned char> wire;
    devtools::encodeCbor(value, wire);
    const std::optional<Value> back = devtools::decodeCbor(wire.data(), wire.size());
    ASSERT_TRUE(back);
    EXPECT_TRUE((*back)["t"].asBool());
    EXPECT_FALSE((*back)["f"].asBool());
    EXPECT_TRUE((*back)["n"].isNull());
    EXPECT_EQ((*back)["small"].asInt(), -24);
    // Chromium's parser takes no integer wider than 32 bits.
    EXPECT_EQ((*back)["big"].type(), Value::Type::Double);
    // A double holds whole numbers of this size exactly, so reading it back as an integer loses
    // nothing.
    EXPECT_EQ((*back)["big"].asInt(), 5000000000);
    EXPECT_EQ((*back)["pi"].asDouble(), 3.25);
    EXPECT_EQ((*back)["s"].asString(), "\xC3\xA9t\xC3\xA9");
    ASSERT_EQ((*back)["list"].items().size(), 3u);
    EXPECT_EQ((*back)["list"].items()[1].asString(), "two");
    // Looking up a missing member gives a null value that can be indexed again, so callers can
    // follow a path without testing each step.
    EXPECT_TRUE((*back)["missing"]["deeper"].isNull());

    // Definite arrays as deep as the decoder takes come back in envelopes,
    // which count no level of their own.
    std::vector<unsigned char> nested(devtools::kMaxCborDepth, 0x81);
    // Each 0x81 opens an array of one element, so the arrays nest exactly kMaxCborDepth deep and
    // this 1 is the innermost element.
    nested.push_back(0x01);
    const std::optional<Value> deep = devtools::decodeCbor(nested.data(), nested.size());
    ASSERT_TRUE(deep);
    std::vector<unsigned char> enveloped;
    devtools::encodeCbor(*deep, enveloped);
    EXPECT_TRUE(devtools::decodeCbor(enveloped.data(), enveloped.size()));
}

TEST(BrowserCbor, ReadsChromiumsUtf16ByteStringsAsText) {
    // "é!" as UTF-16LE in an untagged byte string.
    const std::vector<unsigned char> wire = envelope(join({text("s"), bytesOf({0x44, 0xE9, 0x00, 0x21, 0x00})}));
    const std::optional<Value> value = devtools::decodeCbor(wire.data(), wire.size());
    ASSERT_TRUE(value);
    // 0x44 announces four bytes, two UTF-16 units: E9 00 and 21 00. They come back as UTF-8, where
    // the first takes two bytes, C3 A9, and the second stays 21.
    EXPECT_EQ((*value)["s"].asString(), "\xC3\xA9!");
}

TEST(BrowserCbor, RefusesMalformedInputWithoutCrashing) {
    // The first entry has no bytes at all, so data() may be null there and the size has to be
    // checked before anything is read.
    const std::vector<std::vector<unsigned char>> cases = {
        {},
        {0xD8},
        {0xD8, 0x18, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xBF},                      // envelope longer than the bytes
        envelope(text("key")),                                                 // key without a value
        envelope(join({bytesOf({0x01}), bytesOf({0x02})})),                    // non-text key
        envelope(join({text("s"), bytesOf({0x7A, 0x7F, 0xFF, 0xFF, 0xFF})})),  // text longer than the bytes
        envelope(join({text("s"), bytesOf({0x43, 1, 2, 3})})),                 // odd UTF-16 byte count
        envelope(join({text("x"), bytesOf({0xFC})})),                          // reserved simple value
    };
    for (const auto& wire : cases) EXPECT_FALSE(devtools::decodeCbor(wire.data(), wire.size()));

    std::vector<unsigned char> deep;
    // Opens 100000 arrays and closes none. A decoder that called itself for each one without a
    // limit could run out of stack before it reached the end of the input.
    for (int i = 0; i < 100000; ++i) deep.push_back(0x9F);
    EXPECT_FALSE(devtools::decodeCbor(deep.data(), deep.size()));
}

TEST(BrowserConnection, MatchesRepliesRoutesEventsAndDropsTheRest) {
    std::vector<std::vector<unsigned char>> sent;
    // Stands in for the pipe: it keeps what would be written and reports success.
    Connection connection([&](const std::vector<unsigned char>& bytes) {
        sent.push_back(bytes);
        return true;
    });
    std::string eventSeen, sessionSeen;
    connection.setEventHandler([&](const std::string& method, const Value&, const std::string& session) {
        eventSeen = method;
        sessionSeen = session;
    });
    std::string product;
    // The returned id is what ties a reply to this callback, so the replies below are built from
    // it.
    const std::int64_t id = connection.send("Browser.getVersion", {}, {}, [&](const Value& result, const Value&) {
        product = result["product"].asString();
    });
    ASSERT_EQ(sent.size(), 1u);
    const auto request = devtools::decodeCbor(sent[0].data(), sent[0].size());
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["method"].asString(), "Browser.getVersion");
    EXPECT_EQ(request->find("params"), nullptr);  // no parameters: left out

    // The id is written as a single CBOR byte, which holds 0 to 23. That is enough for a fresh
    // connection's first id and for that id plus 7.
    const auto reply = [](std::int64_t id, const std::string& product) {
        return envelope(join({text("id"), bytesOf({static_cast<int>(id)}), text("result"),
                              envelope(join({text("product"), text(product)}))}));
    };
    // No request with this id was sent, so nobody waits for the reply and product must not become
    // "Wrong/1".
    const std::vector<unsigned char> unknown = reply(id + 7, "Wrong/1");
    // The header is honest about its two bytes, so the framer can find the next message, but the
    // content is a map with a number as key and no end. One undecodable message is dropped without
    // giving up the stream.
    const std::vector<unsigned char> garbage = {0xD8, 0x18, 0x5A, 0, 0, 0, 2, 0xBF, 0x01};
    const std::vector<unsigned char> event =
        envelope(join({text("method"), text("Target.targetCreated"), text("sessionId"), text("S1")}));
    // The two bad messages come first, so the event and the real reply arrive only if the
    // connection carries on after them.
    std::vector<unsigned char> stream = join({unknown, garbage, event, reply(id, "Chrome/1.2")});
    // Split anywhere: the framer must put messages back together.
    connection.receive(stream.data(), 5);
    // The first five bytes end inside the seven-byte header, so even the length is incomplete
    // until this call.
    connection.receive(stream.data() + 5, stream.size() - 5);
    EXPECT_EQ(product, "Chrome/1.2");
    EXPECT_EQ(eventSeen, "Target.targetCreated");
    EXPECT_EQ(sessionSeen, "S1");
    EXPECT_EQ(connection.droppedMessages(), 2u);
    EXPECT_FALSE(connection.broken());
}

TEST(BrowserConnection, SkipsOversizedMessagesAndStopsOnBytesThatAreNoEnvelope) {
    Connection connection([](const std::vector<unsigned char>&) { return true; });
    bool replied = false;
    Value errorSeen;
    // Gets no reply during the test; the callback stays waiting until closeAll.
    connection.send("X.y", {}, {}, [&](const Value&, const Value& error) {
        replied = true;
        errorSeen = error;
    });
    // A header announcing far more than the cap: skipped as it streams, never buffered.
    const std::size_t huge = devtools::kMaxIncomingMessageBytes + 16;
    // Just the header, with the length highest byte first. The content follows separately in
    // chunks.
    std::vector<unsigned char> head = {0xD8,
                                       0x18,
                                       0x5A,
                                       static_cast<unsigned char>(huge >> 24),
                                       static_cast<unsigned char>(huge >> 16),
                                       static_cast<unsigned char>(huge >> 8),
                                       static_cast<unsigned char>(huge)};
    connection.receive(head.data(), head.size());
    std::vector<unsigned char> chunk(1 << 20, 0xAB);
    for (std::size_t left = huge; left > 0;) {
        // The chunks must add up to exactly the announced length. A byte too many would be read as
        // the start of a new message, and a byte too few would swallow the first of the noise
        // below.
        const std::size_t n = std::min(left, chunk.size());
        connection.receive(chunk.data(), n);
        left -= n;
    }
    EXPECT_FALSE(connection.broken());
    // Starts with 0x68, not 0xD8, so there is no header and no length to skip by. The next message
    // cannot be found any more, which is why this breaks the connection and an oversized message
    // does not.
    const std::vector<unsigned char> noise = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    connection.receive(noise.data(), noise.size());
    EXPECT_TRUE(connection.broken());
    // Requests still waiting are answered with an error, so a caller is not left without an
    // outcome.
    connection.closeAll();
    EXPECT_TRUE(replied);
    EXPECT_FALSE(errorSeen.isNull());
}

TEST(BrowserConnection, AMessageSkippedForItsSizeStillTellsWhatItAsked) {
    Connection connection([](const std::vector<unsigned char>&) { return true; });
    std::string method, requestId, url, session;
    int skipped = 0;
    // The handler gets the start and the end of the skipped message, which is enough for the
    // members wanted here because of where they stand in it.
    connection.setSkippedHandler([&](const std::vector<unsigned char>& head, const std::vector<unsigned char>& tail) {
        ++skipped;
        // The nested request has a "method" too, "POST". The event's own comes first in the
        // message and is the one that must be found.
        method = devtools::findTextMember(head, "method");
        requestId = devtools::findTextMember(head, "requestId");
        url = devtools::findTextMember(head, "url");
        session = devtools::findTextMember(tail, "sessionId", true);
    });
    // An upload over the cap, as the browser sends it: the session last.
    Value request = Value::object();
    request.set("url", Value("https://quillora.invalid/upload"));
    request.set("method", Value("POST"));
    // The filler alone reaches the cap, and the rest takes the message over it. Ending the body
    // with the word "sessionId" puts a false match into the tail, just ahead of the real member,
    // which the lookup has to get past.
    request.set("postData", Value(std::string(devtools::kMaxIncomingMessageBytes, 'x') + "sessionId"));
    Value params = Value::object();
    params.set("requestId", Value("interception-job-7.0"));
    params.set("request", request);
    Value event = Value::object();
    // Set before params so that it lands in the head; sessionId is set last and so lands in the
    // tail.
    event.set("method", Value("Fetch.requestPaused"));
    event.set("params", params);
    event.set("sessionId", Value("5A0C7E"));
    const std::vector<unsigned char> bytes = devtools::encodeCborMessage(event);
    // In pieces, as the pipe delivers it; the first piece holds the whole head.
    for (std::size_t at = 0; at < bytes.size(); at += 1 << 20)
        connection.receive(bytes.data() + at, std::min<std::size_t>(1 << 20, bytes.size() - at));
    // Once for the message, not once for each piece it arrived in.
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(method, "Fetch.requestPaused");
    EXPECT_EQ(requestId, "interception-job-7.0");
    EXPECT_EQ(url, "https://quillora.invalid/upload");
    EXPECT_EQ(session, "5A0C7E");
    EXPECT_FALSE(connection.broken());
}

TEST(BrowserConnection, ABodySentInPartsDecodesAsOneWholeMessage) {
    std::vector<std::vector<unsigned char>> sent;
    Connection connection([&](const std::vector<unsigned char>& bytes) {
        sent.push_back(bytes);
        return true;
    });
    // The sizes call for different length forms in CBOR: none and 23 fit into the first byte,
    // while 70000 is past the 65535 that two bytes can hold. The last is 3 MiB, a body of many
    // blocks.
    for (const std::size_t size : {std::size_t(0), std::size_t(23), std::size_t(70000), std::size_t(3) << 20}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> body(size);
        // The pattern repeats after 256 bytes, so a part that is lost, doubled or shifted by a few
        // bytes shows up. At i = 37 the product 259 is stored as 3.
        for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<unsigned char>(i * 7);
        Value params = Value::object();
        params.set("requestId", Value("r1"));
        params.set("responseCode", Value(206));
        // Copied before the call, because body is moved into it and cannot be compared afterwards.
        const std::vector<unsigned char> expected = body;
        // Leaves sent[0] to this round, and the size check below then shows that the sender was
        // called once.
        sent.clear();
        EXPECT_GT(connection.sendWithBody("Fetch.fulfillRequest", params, "body", std::move(body), "S1"), 0);
        ASSERT_EQ(sent.size(), 1u);
        const std::optional<Value> decoded = devtools::decodeCbor(sent[0].data(), sent[0].size());
        ASSERT_TRUE(decoded);
        EXPECT_EQ((*decoded)["method"].asString(), "Fetch.fulfillRequest");
        EXPECT_EQ((*decoded)["sessionId"].asString(), "S1");
        EXPECT_EQ((*decoded)["params"]["requestId"].asString(), "r1");
        EXPECT_EQ((*decoded)["params"]["responseCode"].asInt(), 206);
        EXPECT_EQ((*decoded)["params"]["body"].asBinary(), expected);
        // One envelope, framed as Chromium frames it.
        devtools::CborFramer framer(1u << 30);
        framer.append(sent[0].data(), sent[0].size());
        std::vector<unsigned char> message;
        // The sizes can match only if the length in the header reaches exactly to the end of what
        // was sent.
        EXPECT_EQ(framer.next(message), devtools::CborFramer::Result::Message);
        EXPECT_EQ(message.size(), sent[0].size());
    }
}
