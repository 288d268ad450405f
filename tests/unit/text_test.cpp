/*
 * Checks the conversions between UTF-16 and UTF-8, then the helpers for case and character
 * classes, mostly against tables of input and expected result. The conversions report no error:
 * what does not convert becomes U+FFFD, so the tables also fix how many of these appear. The round
 * trips then show that valid text comes back unchanged.
 */
#include <gtest/gtest.h>

#include "base/text.h"

namespace {

// The two halves of U+1F600, each on its own. They are built from numbers because a string literal
// may not name a lone surrogate.
const std::u16string kHigh(1, char16_t(0xD83D));
const std::u16string kLow(1, char16_t(0xDE00));

TEST(Text, ToUtf8EncodesEveryLengthAndReplacesUnpairedSurrogates) {
    // In the last row the first high half finds no partner and becomes EF BF BD, while the second
    // still joins the low half into one four-byte character.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"", ""},
        {u"game.html", "game.html"},
        {std::u16string(1, u'\0') + u"x", std::string(1, '\0') + "x"},
        {u"\u007f\u0080\u07ff\u0800\uffff", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"\U0001F600\U0010FFFF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {kHigh, "\xEF\xBF\xBD"},
        {kLow, "\xEF\xBF\xBD"},
        {kLow + kHigh, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {kHigh + u"a", "\xEF\xBF\xBD"
                       "a"},
        {kHigh + kHigh + kLow, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(toUtf8(text), bytes);
}

TEST(Text, FromUtf8DecodesValidTextAndReplacesWhatDoesNotConvert) {
    // A sequence that is merely cut off, such as E2 82, gives one replacement for both bytes; C0
    // can start nothing valid, so C0 and AF give one each.
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00fc\u20ac\U0001F600"},
        {"a\x80"
         "b",
         u"a\ufffdb"},                    // stray continuation byte
        {"\xC0\xAF", u"\ufffd\ufffd"},    // overlong "/"
        {"\xE2\x82", u"\ufffd"},          // cut off at the end
        {"\xE2\x82x", u"\ufffdx"},        // cut off before ASCII
        {"\xF4\x90\x80\x80", u"\ufffd"},  // above U+10FFFF
        {"\xFF", u"\ufffd"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(fromUtf8(bytes), text) << bytes;
}

TEST(Text, DecodingNeverYieldsUnpairedSurrogates) {
    // Encoded surrogates (ED A0 80 ...) are not text; whatever replaces them
    // must itself be valid UTF-16 that converts back without loss.
    for (const std::string bytes : {"\xED\xA0\x80", "\xED\xB8\x80", "\xED\xA0\xBD\xED\xB8\x80", "x\xED\xBF\xBFy"}) {
        const std::u16string text = fromUtf8(bytes);
        ASSERT_FALSE(text.empty());
        for (const char16_t c : text) EXPECT_FALSE(c >= 0xD800 && c <= 0xDFFF);
        EXPECT_EQ(fromUtf8(toUtf8(text)), text);
    }
}

TEST(Text, RoundTripsEveryCodePointClass) {
    std::u16string all;
    // Takes every code point below U+0800, which covers the one-byte and two-byte forms in full,
    // and every 97th above it.
    for (char32_t cp = 1; cp < 0x110000; cp += (cp < 0x800 ? 1 : 97)) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (cp >= 0x10000) {
            // For U+10400, taking off 0x10000 leaves 0x400: the upper ten bits are 1 and give
            // D801, the lower ten are 0 and give DC00.
            all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            all.push_back(static_cast<char16_t>(cp));
        }
    }
    EXPECT_EQ(fromUtf8(toUtf8(all)), all);
}

TEST(Text, CaseHelpersFoldAsciiOnly) {
    EXPECT_TRUE(equalsIgnoreCase(u"--LOG", u"--log"));
    EXPECT_FALSE(equalsIgnoreCase(u"--log", u"--lo"));
    EXPECT_FALSE(equalsIgnoreCase(u"\u00c4", u"\u00e4"));
    // @ and ` differ by 0x20, just as A and a do, so folding by that bit without checking for a
    // letter would make them equal.
    EXPECT_FALSE(equalsIgnoreCase(u"@", u"`"));  // neighbours of A and a
    EXPECT_FALSE(equalsIgnoreCase(u"[", u"{"));
    EXPECT_TRUE(endsWithIgnoreCase(u"Test.HTML", u".html"));
    EXPECT_FALSE(endsWithIgnoreCase(u"html", u".html"));
    EXPECT_TRUE(startsWithIgnoreCase(u"HTTPS://x", u"https://"));
    EXPECT_FALSE(startsWithIgnoreCase(u"http", u"https"));
    EXPECT_EQ(findIgnoreCase(u"https://q/music/M2.OGG?x", u"m2.ogg"), 16u);
    EXPECT_EQ(findIgnoreCase(u"abc", u""), 0u);
    EXPECT_EQ(findIgnoreCase(u"ab", u"abc"), std::u16string_view::npos);
    EXPECT_EQ(findIgnoreCase(u"m1.og", u"m1.ogg"), std::u16string_view::npos);
}

TEST(Text, CharacterClasses) {
    for (const char16_t c : std::u16string(u"azAZ09")) EXPECT_TRUE(isWideAlnum(c)) << int(c);
    // The length is given because the text holds a NUL, where a constructor without it would stop
    // and leave the last four characters untested.
    for (const char16_t c : std::u16string(u"-_.~/\\ \0@[`{", 12)) EXPECT_FALSE(isWideAlnum(c)) << int(c);
    for (const char16_t c : std::u16string(u" \t\n\r\v\f\u00a0\u2003\u3000")) EXPECT_TRUE(isWideSpace(c)) << int(c);
    for (const char16_t c : std::u16string(u"a,\"'=\u200b")) EXPECT_FALSE(isWideSpace(c)) << int(c);
}

}  // namespace
