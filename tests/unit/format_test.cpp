#include <gtest/gtest.h>

#include "shell/format.h"

namespace {

struct FormatCase {
    const char16_t* format;
    std::u16string expected;
};

TEST(Format, RendersTheConversionsTheShellUses) {
    const std::u16string text = u"abc";
    EXPECT_EQ(formatBounded(64, u"[%02u:%02u:%02u.%03u +%8.3fs] ", 9u, 4u, 5u, 7u, 0.148),
              u"[09:04:05.007 +   0.148s] ");
    EXPECT_EQ(formatBounded(64, u"+%8.3fs", 12.3456), u"+  12.346s");
    EXPECT_EQ(formatBounded(64, u"+%8.3fs", 12345.6), u"+12345.600s");
    EXPECT_EQ(formatBounded(64, u"0x%08X", static_cast<std::int32_t>(0x80070002)), u"0x80070002");
    EXPECT_EQ(formatBounded(64, u"VEN_%04X", 0x10DEu), u"VEN_10DE");
    EXPECT_EQ(formatBounded(64, u"%%%02X", 0xBCu), u"%BC");
    EXPECT_EQ(formatBounded(64, u"[RES] %-4s %s", u"exe", text), u"[RES] exe  abc");
    EXPECT_EQ(formatBounded(64, u"%.2s", u"C:\\Temp"), u"C:");
    EXPECT_EQ(formatBounded(64, u"%d|%d", -1, 10), u"-1|10");
    EXPECT_EQ(formatBounded(64, u"%u", -1), u"4294967295");
    EXPECT_EQ(formatBounded(64, u"%lu cores", 8ul), u"8 cores");
    EXPECT_EQ(formatBounded(64, u"%.1f s / %.0f MB", 98.04, 512.0), u"98.0 s / 512 MB");
    EXPECT_EQ(formatBounded(64, u"%p", reinterpret_cast<const void*>(0x7ff6a1b2c3d4ULL)), u"00007FF6A1B2C3D4");
    EXPECT_EQ(formatBounded(64, u"load %lu%%", 42u), u"load 42%");
}

TEST(Format, TruncatesAtTheBufferSize) {
    const std::u16string longText(5000, u'x');
    EXPECT_EQ(formatBounded(4096, u"%s", longText).size(), 4095u);
    EXPECT_EQ(formatBounded(4, u"abcdef"), u"abc");
    EXPECT_EQ(formatBounded(1, u"abc"), u"");
}

TEST(Format, MissingArgumentsRenderAsNothing) {
    EXPECT_EQ(formatBounded(64, u"a%sb%dc"), u"abc");
    EXPECT_EQ(formatBounded(64, u"trailing %"), u"trailing ");
}

} // namespace
