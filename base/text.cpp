/*
 * Converts text between UTF-16 and UTF-8 and compares UTF-16 text without regard to ASCII case.
 * Each converter makes one pass and does not stop at bad input: U+FFFD takes its place and the
 * pass goes on. The comparisons rest on asciiLower, so characters outside A to Z and a to z match
 * only themselves.
 */
#include "base/text.h"

std::string toUtf8(std::u16string_view text) {
    // Every UTF-16 unit gives at most three bytes (a pair gives four for
    // two); writing through a pointer keeps this loop free of calls.
    std::string out(text.size() * 3, '\0');
    char* p = out.data();
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        char32_t cp = text[i];
        if (cp < 0x80) {
            *p++ = static_cast<char>(cp);
            continue;
        }
        // Testing i + 1 < n first keeps a high surrogate at the very end from reading past the
        // text; it falls to the next branch as unpaired.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra step of i below
            // skips the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x800) {
            *p++ = static_cast<char>(0xC0 | (cp >> 6));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (cp >> 12));
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (cp >> 18));
            *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // The buffer was sized for the worst case; cut it to the bytes written.
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

std::u16string fromUtf8(std::string_view bytes) {
    std::u16string out;
    // Enough for any input, since no sequence gives more units than it has bytes: four bytes make
    // two units, a bad byte at most one.
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF. These, and
        // stray continuation bytes, match no branch and leave length at 0.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            cp = b0 & 0x1F;
            minimum = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            cp = b0 & 0x0F;
            minimum = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            cp = b0 & 0x07;
            minimum = 0x10000;
        }
        int taken = 1;
        bool valid = length > 0;
        for (; valid && taken < length; ++taken) {
            if (i + taken >= n) {
                valid = false;
                break;
            }
            const unsigned char b = static_cast<unsigned char>(bytes[i + taken]);
            if ((b & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        // Well-formed bytes can still spell a forbidden value: E0 80 80 is 0, below the minimum of
        // 0x800 for three bytes. Coded surrogates and values above U+10FFFF go the same way.
        if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (!valid) {
            out.push_back(0xFFFD);
            // Skips the lead byte and the continuation bytes accepted, not the byte that broke the
            // sequence: E2 82 41 gives one U+FFFD and then "A".
            i += taken > 0 ? static_cast<std::size_t>(taken) : 1;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // For U+1F600 the remainder is 0xF600: the upper ten bits give D83D, the lower ten
            // DE00.
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<std::size_t>(length);
    }
    return out;
}

char16_t asciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

bool endsWithIgnoreCase(std::u16string_view text, std::u16string_view suffix) {
    // The size test comes first because the unsigned subtraction would wrap for a longer suffix.
    return text.size() >= suffix.size() && equalsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

bool startsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Tries each position in turn, so the first match wins. An empty needle is found at 0, even in an
// empty haystack.
std::size_t findIgnoreCase(std::u16string_view haystack, std::u16string_view needle) {
    if (needle.size() > haystack.size()) return std::u16string_view::npos;
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i)
        if (equalsIgnoreCase(haystack.substr(i, needle.size()), needle)) return i;
    return std::u16string_view::npos;
}

bool isAsciiAlnum(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

std::u16string asciiToUtf16(std::string_view ascii) {
    std::u16string out;
    out.reserve(ascii.size());
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended to 0xFF80
    // and up.
    for (char c : ascii) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}
