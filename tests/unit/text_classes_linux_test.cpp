// On Linux the masking rule's character classes stay the documented ones:
// ASCII letters and digits, white space with U+0085 among it.
#include <gtest/gtest.h>

#include "base/text.h"
#include "diagnostics/session_log.h"

namespace {

TEST(LinuxTextClasses, StayAsDocumented) {
    EXPECT_FALSE(isWideAlnum(u'\u00e9'));
    EXPECT_TRUE(isWideSpace(u'\u0085'));
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"x.html\u00e9", u"page\u00e9"},
        {u"a\u0085x.html", u"a\u0085page"},
    };
    for (const auto& [message, masked] : cases) EXPECT_EQ(maskDocumentNames(message), masked) << toUtf8(message);
}

}  // namespace
