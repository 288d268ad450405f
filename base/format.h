// printf-style formatting into a bounded UTF-16 text.
//
// The log and report texts are printf format strings kept verbatim. This
// formatter renders them identically on every target (no swprintf, whose %s
// differs between C runtimes) and supports exactly what those strings use:
// flags '-' and '0', a width, a precision, the length letters l/ll/h (which
// change nothing), and the conversions s d i u x X p f c %. Integer
// conversions take 32 bits as the platform's printf would (%d, %u, %lu,
// %08X); %p prints 16 upper-case hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class FormatArg {
public:
    enum class Kind { Text, Signed, Unsigned, Real, Pointer };

    FormatArg(std::u16string_view text) : kind_(Kind::Text), text_(text) {}
    FormatArg(const std::u16string& text) : kind_(Kind::Text), text_(text) {}
    FormatArg(const char16_t* text) : kind_(Kind::Text), text_(text ? text : u"(null)") {}
    template <class Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
    FormatArg(Integer value) {
        if constexpr (std::is_signed_v<Integer>) {
            kind_ = Kind::Signed;
            signed_ = static_cast<std::int64_t>(value);
        } else {
            kind_ = Kind::Unsigned;
            unsigned_ = static_cast<std::uint64_t>(value);
        }
    }
    FormatArg(double value) : kind_(Kind::Real), real_(value) {}
    FormatArg(float value) : kind_(Kind::Real), real_(value) {}
    FormatArg(const void* pointer) : kind_(Kind::Pointer), unsigned_(reinterpret_cast<std::uintptr_t>(pointer)) {}

    Kind kind() const { return kind_; }
    std::u16string_view text() const { return text_; }
    std::int64_t asSigned() const;
    std::uint64_t asUnsigned() const;
    double asReal() const;

private:
    Kind kind_ = Kind::Unsigned;
    std::u16string_view text_;
    std::int64_t signed_ = 0;
    std::uint64_t unsigned_ = 0;
    double real_ = 0.0;
};

// Renders format with args. At most bufferChars - 1 characters are kept, as a
// truncating formatter into a buffer of bufferChars characters would keep.
// Missing arguments render as nothing; surplus ones are ignored.
std::u16string formatText(std::size_t bufferChars, std::u16string_view format, const FormatArg* args,
                          std::size_t argCount);

template <class... Args>
std::u16string formatBounded(std::size_t bufferChars, std::u16string_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return formatText(bufferChars, format, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return formatText(bufferChars, format, list, sizeof...(Args));
    }
}
