// escapeFileName on any name, unpaired surrogates included: the result holds
// only unreserved ASCII and %XX with upper-case digits, and decoding it gives
// back exactly the UTF-8 bytes of the name.
#include <cstdlib>

#include "fuzz/fuzz_text.h"
#include "shell/command_line.h"
#include "base/text.h"

namespace {

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool unreserved(char16_t c) {
    return isAsciiAlnum(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string name = fuzzText(data, size);
    const std::u16string escaped = escapeFileName(name);
    std::string decoded;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char16_t c = escaped[i];
        if (unreserved(c)) {
            decoded.push_back(static_cast<char>(c));
            continue;
        }
        if (c != u'%' || i + 2 >= escaped.size() || hexValue(escaped[i + 1]) < 0 || hexValue(escaped[i + 2]) < 0)
            std::abort();
        const int byte = hexValue(escaped[i + 1]) * 16 + hexValue(escaped[i + 2]);
        if (unreserved(static_cast<char16_t>(byte))) std::abort();  // escaped without need
        decoded.push_back(static_cast<char>(byte));
        i += 2;
    }
    if (decoded != toUtf8(name)) std::abort();
    return 0;
}
