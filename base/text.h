// The program's text is UTF-16 (std::u16string) on every target; these are
// the conversions at its edges and the few comparisons the shell needs.
#pragma once

#include <string>
#include <string_view>

// UTF-16 to UTF-8 without a byte order mark. Unpaired surrogates become
// U+FFFD, as the platform's conversion without flags does.
std::string toUtf8(std::u16string_view text);

// UTF-8 to UTF-16. Invalid sequences become U+FFFD.
std::u16string fromUtf8(std::string_view bytes);

// ASCII-only helpers: the switches, extensions and names compared here are
// ASCII, and the "C" locale treats nothing else as a letter.
char16_t asciiLower(char16_t c);
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);
bool endsWithIgnoreCase(std::u16string_view text, std::u16string_view suffix);
bool startsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix);
// Position of needle in haystack ignoring ASCII case, or npos.
std::size_t findIgnoreCase(std::u16string_view haystack, std::u16string_view needle);

bool isAsciiAlnum(char16_t c);
// The wide C library's character classes, applied to UTF-16 code units.
// Windows: the C runtime's iswalnum and iswspace (text_classes_win32.cpp).
// Linux: letters and digits are ASCII ones, white space is the ASCII set
// plus the Unicode spaces, U+0085 among them (text_classes_linux.cpp).
bool isWideAlnum(char16_t c);
bool isWideSpace(char16_t c);

// Literal ASCII text as UTF-16, for messages built from narrow facts.
std::u16string asciiToUtf16(std::string_view ascii);
