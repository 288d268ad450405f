// The character classes on Windows are the C runtime's own, as the program's
// rules are written against them.
#include "base/text.h"

#include <cwctype>

bool isWideAlnum(char16_t c) {
    return std::iswalnum(static_cast<std::wint_t>(c)) != 0;
}

bool isWideSpace(char16_t c) {
    return std::iswspace(static_cast<std::wint_t>(c)) != 0;
}
