// Fuzzer input as UTF-16 text: each byte is one character, so the fuzzer
// reaches the ASCII structure (kind letters, LF separators, dots) quickly;
// the byte 0xFF takes the next two bytes as one arbitrary code unit, which
// brings in non-ASCII text and unpaired surrogates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::u16string fuzzText(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            text.push_back(static_cast<char16_t>(data[i + 1] | (data[i + 2] << 8)));
            i += 2;
        } else {
            text.push_back(data[i]);
        }
    }
    return text;
}
