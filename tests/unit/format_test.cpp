/*
 * Pins what formatBounded produces for printf-style UTF-16 formats, with each expected string
 * written out rather than taken from the platform's printf. The first argument is a buffer size
 * that includes room for a terminator, so 64 leaves ordinary cases uncut and small sizes test
 * truncation. Arguments that are missing, surplus or of the wrong type must still give a defined
 * string.
 */
#include <gtest/gtest.h>

#include "base/format.h"

namespace {

struct FormatCase {
    const char16_t* format;
    std::u16string expected;
};

TEST(Format, RendersTheConversionsTheShellUses) {
    const std::u16string text = u"abc";
    EXPECT_EQ(formatBounded(64, u"[%02u:%02u:%02u.%03u +%8.3fs] ", 9u, 4u, 5u, 7u, 0.148),
              u"[09:04:05.007 +   0.148s] ");
    // Rounded to three decimals, 12.3456 becomes 12.346, which is six characters, so width 8 adds
    // two spaces. 12345.600 below is nine characters and outgrows the width: a width pads but
    // never cuts.
    EXPECT_EQ(formatBounded(64, u"+%8.3fs", 12.3456), u"+  12.346s");
    EXPECT_EQ(formatBounded(64, u"+%8.3fs", 12345.6), u"+12345.600s");
    // The cast makes this a negative 32-bit number; %X must show its bits, not a sign.
    EXPECT_EQ(formatBounded(64, u"0x%08X", static_cast<std::int32_t>(0x80070002)), u"0x80070002");
    EXPECT_EQ(formatBounded(64, u"VEN_%04X", 0x10DEu), u"VEN_10DE");
    EXPECT_EQ(formatBounded(64, u"%%%02X", 0xBCu), u"%BC");
    EXPECT_EQ(formatBounded(64, u"[RES] %-4s %s", u"exe", text), u"[RES] exe  abc");
    EXPECT_EQ(formatBounded(64, u"%.2s", u"C:\\Temp"), u"C:");
    EXPECT_EQ(formatBounded(64, u"%d|%d", -1, 10), u"-1|10");
    EXPECT_EQ(formatBounded(64, u"%u", -1), u"4294967295");
    EXPECT_EQ(formatBounded(64, u"%lu cores", 8ul), u"8 cores");
    EXPECT_EQ(formatBounded(64, u"%.1f s / %.0f MB", 98.04, 512.0), u"98.0 s / 512 MB");
    // Pointers print as 16 uppercase digits with leading zeros and no 0x, null included.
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

TEST(Format, FlagsWidthsAndPrecisions) {
    // Two roundings are easy to break: the double nearest 0.05 lies slightly above it, so -0.05
    // gives -0.1, while 2.5 is an exact tie and goes to the even 2.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {formatBounded(64, u"[%5d|%-5d|%05d]", 42, 42, -42), u"[   42|42   |-0042]"},
        {formatBounded(64, u"[%.3d|%8.3d|%-05u]", 7, -7, 3u), u"[007|    -007|3    ]"},
        {formatBounded(64, u"[%x|%X|%04x]", 0xABCDu, 0xABCDu, 0xAu), u"[abcd|ABCD|000a]"},
        {formatBounded(64, u"[%-4s|%4s|%.0s]", u"exe", u"disk", u"gone"), u"[exe |disk|]"},
        {formatBounded(64, u"[%c%c]", u'Q', 0x20AC), u"[Q\u20ac]"},
        {formatBounded(64, u"[%.1f|%.0f|%8.3f|%.3f]", -0.05, 2.5, -1.5, 1e-4), u"[-0.1|2|  -1.500|0.000]"},
        {formatBounded(64, u"[%5.1f|%-6.1f]", 9.96, 1.0), u"[ 10.0|1.0   ]"},
        {formatBounded(64, u"[%20p]", static_cast<const void*>(nullptr)), u"[    0000000000000000]"},
        {formatBounded(64, u"[%ld|%lld|%hu]", 5, 6, 7u), u"[5|6|7]"},
    };
    for (const auto& [rendered, expected] : cases) EXPECT_EQ(rendered, expected);
}

TEST(Format, IntegersTakeThirtyTwoBitsAsThePlatformPrintfDoes) {
    // Only the low 32 bits count, even for an unsigned 64-bit argument: 0x100000005 loses its top
    // bit and leaves 5.
    EXPECT_EQ(formatBounded(64, u"%u", 0x100000005ull), u"5");
    EXPECT_EQ(formatBounded(64, u"%lu", 0x1FFFFFFFFull), u"4294967295");
    EXPECT_EQ(formatBounded(64, u"%08X", 0xFFFFFFFF12345678ull), u"12345678");
    EXPECT_EQ(formatBounded(64, u"%d", 0x80000000u), u"-2147483648");
    EXPECT_EQ(formatBounded(64, u"%d", -2147483647 - 1), u"-2147483648");
}

TEST(Format, MismatchedArgumentsNeverCrash) {
    EXPECT_EQ(formatBounded(64, u"[%s]", 42), u"[]");
    EXPECT_EQ(formatBounded(64, u"[%d]", u"text"), u"[0]");
    EXPECT_EQ(formatBounded(64, u"[%s]", static_cast<const char16_t*>(nullptr)), u"[(null)]");
    EXPECT_EQ(formatBounded(64, u"[%q]", 1, 2), u"[]");
    EXPECT_EQ(formatBounded(64, u"[%d]", 1, 2, 3), u"[1]");
    // The full text would be 99999 spaces and a digit; the buffer keeps the first 63 characters.
    EXPECT_EQ(formatBounded(64, u"%100000d", 1).size(), 63u);
    EXPECT_EQ(formatBounded(64, u"%.100000f", 1.0).size(), 62u);
}

TEST(Format, TruncationCutsInsideAnyConversion) {
    // "[09:04:05.007 +   0.148s] " is 26 characters; a 21-character buffer
    // keeps 20 of them, cutting the padded number.
    EXPECT_EQ(formatBounded(21, u"[%02u:%02u:%02u.%03u +%8.3fs] ", 9u, 4u, 5u, 7u, 0.148), u"[09:04:05.007 +   0.");
    // Size 5 keeps four characters: the two letters and the first two of eight padding spaces.
    EXPECT_EQ(formatBounded(5, u"%-10s", u"ab"), u"ab  ");
    EXPECT_EQ(formatBounded(5, u"%08X", 0xABCDu), u"0000");
    EXPECT_EQ(formatBounded(0, u"abc"), u"");
}

}  // namespace
