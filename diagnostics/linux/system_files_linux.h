// Readers of the small files Linux describes the machine in (/proc, /sys,
// /etc), shared by the report's fact gatherers. Every reader gives an empty
// or zero value for a file that is missing or unreadable.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace system_files {

// Small system files are read with one open and a few reads; the caller
// says how much of a file it needs.
bool readFile(const std::string& path, std::string& content, std::size_t limit = 1 << 20);

// The text without the blanks (space, tab, CR, LF) around it.
std::string_view trimmed(std::string_view text);

// The first line of a file, trimmed.
std::string firstLine(const std::string& path);

// A number written in text (base 16 may carry a 0x prefix); false for none.
template <class Number>
bool parseNumber(std::string_view text, Number& value, int base = 10) {
    text = trimmed(text);
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<Number>)
        result = std::from_chars(text.data(), text.data() + text.size(), value);
    else
        result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return result.ec == std::errc() && result.ptr != text.data();
}

// The number on the first line of a file; 0 for none.
template <class Number>
Number numberFile(const std::string& path, int base = 10) {
    Number value = 0;
    return parseNumber(firstLine(path), value, base) ? value : Number(0);
}

// The names in a folder, sorted, those starting with a dot left out; opened
// says whether the folder could be read.
std::vector<std::string> folderEntries(const std::string& path, bool* opened = nullptr);

// The last name of a symbolic link's target ("" when path is no link).
std::string linkTarget(const std::string& path);

}  // namespace system_files
