/*
 * Checks the packaged resources first by number through openResourceStream, then by request
 * address through findInPackage, which yields a stream and a media type. The address tests compare
 * with bytes read by number, so they lean on the first test to show that those numbers hold the
 * right content. The last test switches a shared hidden state on and has to switch it off again,
 * or later lookups of that resource would fail.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "content/embedded_package.h"
#include "shell/command_line.h"
#include "base/text.h"
#include "tests/support/hidden_resources.h"

namespace {

// A number without a stream gives an empty vector, so callers that need the resource must check
// for it themselves.
std::vector<unsigned char> resourceBytes(int id) {
    const StreamRef stream = openResourceStream(id);
    return stream ? readAll(*stream) : std::vector<unsigned char>();
}

// The length is compared first, so memcmp does not read past the end of a short or empty resource.
bool startsWith(const std::vector<unsigned char>& bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

TEST(EmbeddedPackage, CarriesTheGameFilesByNumber) {
    const struct {
        int id;
        // Built from a literal, the view ends at the first zero byte, so a signature containing
        // one would be cut short.
        std::string_view magic;
    } resources[] = {
        {130, "<!DOCTYPE html>"},
        {132, "\x89PNG\r\n\x1A\n"},
        {135, "\x89PNG\r\n\x1A\n"},
        {140, "OggS"},
        {141, "OggS"},
        {142, "OggS"},
        {143, "OggS"},
        {144, "OggS"},
    };
    for (const auto& resource : resources) {
        const StreamRef stream = openResourceStream(resource.id);
        ASSERT_TRUE(stream) << resource.id;
        std::uint64_t size = 0;
        ASSERT_TRUE(stream->size(size));
        const std::vector<unsigned char> bytes = readAll(*stream);
        EXPECT_EQ(bytes.size(), size) << resource.id;
        EXPECT_GT(bytes.size(), 1000u) << resource.id;
        EXPECT_TRUE(startsWith(bytes, resource.magic)) << resource.id;
    }
    // Numbers right beside packaged ones, such as 139 and 145 around 140 to 144, must give no
    // stream rather than a neighbour's.
    for (const int id : {0, 1, 107, 109, 131, 133, 139, 145, -1, 100000}) EXPECT_FALSE(openResourceStream(id)) << id;
}

TEST(EmbeddedPackage, EveryStreamIsFreshWithAPositionOfItsOwn) {
    const StreamRef first = openResourceStream(140);
    const StreamRef second = openResourceStream(140);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first, second);
    unsigned char head[4] = {};
    ASSERT_EQ(first->read(head, 4), 4u);
    const std::vector<unsigned char> whole = readAll(*second);
    EXPECT_TRUE(startsWith(whole, "OggS"));
    // Four bytes are already gone from the first stream, and reading the second to its end must
    // not have moved it.
    EXPECT_EQ(readAll(*first).size(), whole.size() - 4);
    EXPECT_EQ(first->read(head, 4), 0u);
    ASSERT_TRUE(first->seek(0));
    EXPECT_EQ(readAll(*first), whole);
}

TEST(FindInPackage, MatchesTableNamesAnywhereInThePath) {
    const std::u16string origin(contentOrigin);
    // Matching ignores case and accepts a name inside a longer one (xm1.ogg gives 140), but looks
    // only at the path: a name in the host, the query or the fragment finds nothing. With two
    // names in the path, sub/game.html/m1.ogg gives 130.
    const struct {
        std::u16string uri;
        int id;  // 0: none
        std::u16string_view type;
    } cases[] = {
        {origin + u"game.html", 130, u"text/html; charset=utf-8"},
        {origin + u"M3.OGG", 142, u"audio/ogg"},
        {origin + u"music/m2.ogg?v=3#t", 141, u"audio/ogg"},
        {origin + u"xm1.ogg", 140, u"audio/ogg"},
        {origin + u"m5.ogg", 144, u"audio/ogg"},
        {origin + u"m4.oggx", 143, u"audio/ogg"},
        {origin + u"m2.ogg?from=game.html", 141, u"audio/ogg"},
        {origin + u"sub/game.html/m1.ogg", 130, u"text/html; charset=utf-8"},
        {origin + u"favicon.ico?ref=game.html", 0, {}},
        {origin + u"favicon.ico#m1.ogg", 0, {}},
        {origin + u"x?m3.ogg#game.html", 0, {}},
        {u"https://m1.ogg.example/x", 0, {}},
        {u"https://elsewhere.example/GAME.HTML", 130, u"text/html; charset=utf-8"},
        {origin + u"m6.ogg", 0, {}},
        {origin + u"m1.mp3", 0, {}},
        {origin + u"m1.og", 0, {}},
        {origin + u"logo.png", 0, {}},
        {origin, 0, {}},
        {u"", 0, {}},
    };
    for (const auto& c : cases) {
        // A marker value shows whether a failed lookup wrote to the type.
        std::u16string type = u"untouched";
        const StreamRef stream = findInPackage(c.uri, type);
        if (c.id == 0) {
            EXPECT_FALSE(stream) << toUtf8(c.uri);
            EXPECT_EQ(type, u"untouched") << toUtf8(c.uri);
            continue;
        }
        ASSERT_TRUE(stream) << toUtf8(c.uri);
        EXPECT_EQ(type, c.type) << toUtf8(c.uri);
        EXPECT_EQ(readAll(*stream), resourceBytes(c.id)) << toUtf8(c.uri);
    }
}

TEST(FindInPackage, NeverServesTheSplashPictures) {
    for (const PackageEntry& entry : kPackageEntries) {
        EXPECT_NE(entry.id, kSplashLogo);
        EXPECT_NE(entry.id, kSplashWarning);
    }
}

TEST(FindInPackage, AMissingResourceStillSetsTheType) {
    hideResourceForTesting(141, true);
    std::u16string type = u"untouched";
    const StreamRef stream = findInPackage(std::u16string(contentOrigin) + u"m2.ogg", type);
    // Shown again before the checks, because the last lookup needs the resource back.
    hideResourceForTesting(141, false);
    EXPECT_FALSE(stream);
    EXPECT_EQ(type, u"audio/ogg");
    EXPECT_TRUE(findInPackage(std::u16string(contentOrigin) + u"m2.ogg", type));
}

}  // namespace
