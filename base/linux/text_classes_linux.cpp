// The character classes on Linux: glibc's wide classes depend on the locale,
// so the documented fixed rule stands in for them.
#include "base/text.h"

bool isWideAlnum(char16_t c) {
    return isAsciiAlnum(c);
}

bool isWideSpace(char16_t c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}
