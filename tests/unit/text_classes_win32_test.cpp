// On Windows the masking rule's character classes are the C runtime's own
// (iswalnum, iswspace): letters beyond ASCII continue a word, and U+0085 is
// no white space there.
#include <gtest/gtest.h>

#include "base/text.h"
#include "diagnostics/session_log.h"

namespace {

TEST(Win32TextClasses, FollowTheWideCRuntime) {
    for (const char16_t c : std::u16string(u"aZ9\u00e9\u00fc\u0660\uff21\u4e00")) EXPECT_TRUE(isWideAlnum(c)) << int(c);
    for (const char16_t c : std::u16string(u"-_.\u00a0\u2003\u0085")) EXPECT_FALSE(isWideAlnum(c)) << int(c);
    for (const char16_t c : std::u16string(u" \t\u00a0\u1680\u2003\u2028\u3000")) EXPECT_TRUE(isWideSpace(c)) << int(c);
    for (const char16_t c : std::u16string(u"a\u0085\u200b")) EXPECT_FALSE(isWideSpace(c)) << int(c);
}

TEST(Win32TextClasses, MaskingFollowsThem) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"x.html\u00e9", u"x.html\u00e9"},  // the name goes on: no document
        {u"open x.htm\u0660 now", u"open x.htm\u0660 now"},
        {u"a\u0085x.html", u"page"},  // U+0085 does not end the token
        {u"a\u3000x.html", u"a\u3000page"},
    };
    for (const auto& [message, masked] : cases) EXPECT_EQ(maskDocumentNames(message), masked) << toUtf8(message);
}

}  // namespace
