/*
 * Turns a Range header's text and a body size into the inclusive first and last byte to send. The
 * text is narrowed step by step: outer blanks, the unit, then the two sides of the dash. Text that
 * fails to parse falls back to the whole body, while a well-formed range with nothing to send is
 * unsatisfiable.
 */
#include "browser/devtools/protocol/byte_range.h"

#include <optional>

namespace devtools {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> number(std::string_view digits) {
    // Eighteen digits stay below 2^64, so the sum cannot overflow; a longer number counts as
    // unreadable, even with leading zeros.
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

bool startsWithBytesUnit(std::string_view text) {
    constexpr std::string_view unit = "bytes=";
    if (text.size() < unit.size()) return false;
    for (std::size_t i = 0; i < unit.size(); ++i)
        if ((text[i] | 0x20) != unit[i]) return false;  // letters in any case; '=' has the bit
    return true;
}

}  // namespace

ByteRange rangeFor(std::string_view header, std::uint64_t size) {
    ByteRange whole;
    header = trimmed(header);
    if (!startsWithBytesUnit(header)) return whole;
    const std::string_view spec = trimmed(header.substr(6));
    // Several ranges would need a multipart answer: the whole body instead.
    if (spec.find(',') != std::string_view::npos) return whole;
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    const std::string_view from = trimmed(spec.substr(0, dash));
    const std::string_view to = trimmed(spec.substr(dash + 1));

    ByteRange range;
    range.kind = ByteRange::Kind::Part;
    if (from.empty()) {
        // The last n bytes.
        const auto count = number(to);
        if (!count) return whole;
        if (*count == 0 || size == 0) {
            range.kind = ByteRange::Kind::Unsatisfiable;
            return range;
        }
        // For a size of 1000, "bytes=-200" gives 800 to 999, and "bytes=-5000" starts at 0.
        range.first = *count < size ? size - *count : 0;
        range.last = size - 1;
    } else {
        const auto first = number(from);
        if (!first) return whole;
        std::optional<std::uint64_t> last;
        if (!to.empty()) {
            last = number(to);
            if (!last || *last < *first) return whole;
        }
        // Also catches every start in an empty body, so size - 1 below cannot wrap.
        if (*first >= size) {
            range.kind = ByteRange::Kind::Unsatisfiable;
            return range;
        }
        range.first = *first;
        range.last = last && *last < size ? *last : size - 1;
    }
    // Cuts from the end and keeps first: "bytes=0-" on a 40 MB body gives 0 to 16777215.
    if (range.last - range.first + 1 > kMaxRangeSliceBytes) range.last = range.first + kMaxRangeSliceBytes - 1;
    return range;
}

}  // namespace devtools
