/*
 * Renders a printf-style format into UTF-16 text that stops growing at a fixed limit. The main
 * loop copies literal runs, parses each conversion into a Spec and takes the next argument in
 * order. A helper per number type then builds the digits, and the shared padding step writes them
 * to the bounded output. Arguments carry their own kind, so a conversion that doesn't match its
 * argument converts the value instead of misreading memory.
 */
#include "base/format.h"

#include <algorithm>
#include <charconv>

// Picks the field that kind_ says is filled. A real loses its fraction, so 2.9 gives 2, and text
// counts as 0.
std::int64_t FormatArg::asSigned() const {
    switch (kind_) {
    case Kind::Signed:
        return signed_;
    case Kind::Unsigned:
    case Kind::Pointer:
        return static_cast<std::int64_t>(unsigned_);
    case Kind::Real:
        return static_cast<std::int64_t>(real_);
    case Kind::Text:
        return 0;
    }
    return 0;
}

std::uint64_t FormatArg::asUnsigned() const {
    switch (kind_) {
    case Kind::Signed:
        return static_cast<std::uint64_t>(signed_);
    case Kind::Unsigned:
    case Kind::Pointer:
        return unsigned_;
    case Kind::Real:
        return static_cast<std::uint64_t>(real_);
    case Kind::Text:
        return 0;
    }
    return 0;
}

double FormatArg::asReal() const {
    switch (kind_) {
    case Kind::Real:
        return real_;
    case Kind::Signed:
        return static_cast<double>(signed_);
    case Kind::Unsigned:
    case Kind::Pointer:
        return static_cast<double>(unsigned_);
    case Kind::Text:
        return 0.0;
    }
    return 0.0;
}

namespace {

struct Spec {
    bool leftAlign = false;
    bool zeroPad = false;
    int width = 0;
    // -1 means no precision was given, which differs from 0: "%.0s" prints nothing while "%s"
    // prints the whole text.
    int precision = -1;
};

class Output {
public:
    explicit Output(std::size_t limit) : limit_(limit) { text_.reserve(limit < 256 ? limit : 256); }
    bool full() const { return text_.size() >= limit_; }
    void put(char16_t c) {
        if (!full()) text_.push_back(c);
    }
    void put(std::u16string_view s) {
        // The text never grows past limit_, so this cannot wrap; what does not fit is cut off.
        const std::size_t room = limit_ - text_.size();
        text_.append(s.substr(0, s.size() < room ? s.size() : room));
    }
    void putAscii(std::string_view s) {
        for (char c : s) put(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    std::u16string take() { return std::move(text_); }

private:
    std::size_t limit_;
    std::u16string text_;
};

// The first signLength characters of body stay ahead of the zeros: "-42" at width 6 becomes
// "-00042", not "000-42". Left alignment wins over zero padding, and a body wider than the field
// is never shortened.
void padded(Output& out, const Spec& spec, std::u16string_view body, std::size_t signLength = 0) {
    const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
    if (body.size() >= width) {
        out.put(body);
        return;
    }
    const std::size_t fill = width - body.size();
    if (spec.leftAlign) {
        out.put(body);
        for (std::size_t i = 0; i < fill; ++i) out.put(u' ');
    } else if (spec.zeroPad) {
        out.put(body.substr(0, signLength));
        for (std::size_t i = 0; i < fill; ++i) out.put(u'0');
        out.put(body.substr(signLength));
    } else {
        for (std::size_t i = 0; i < fill; ++i) out.put(u' ');
        out.put(body);
    }
}

std::u16string widen(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

void integer(Output& out, Spec spec, char conversion, const FormatArg& arg) {
    char digits[32];
    char* end = digits;
    std::size_t signLength = 0;
    if (conversion == 'd' || conversion == 'i') {
        // Keeps the low 32 bits, so an unsigned 4294967295 prints as -1 with %d.
        const auto value = static_cast<std::int32_t>(arg.asSigned());
        end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        signLength = value < 0 ? 1 : 0;
    } else {
        // The same narrowing makes -1 print as ffffffff with %x.
        const auto value = static_cast<std::uint32_t>(arg.asUnsigned());
        const int base = conversion == 'u' ? 10 : 16;
        end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
        if (conversion == 'X')
            for (char* c = digits; c != end; ++c)
                if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
    }
    std::string body(digits, end);
    if (spec.precision >= 0) {
        // An explicit precision gives a minimum digit count and disables '0'.
        const std::size_t want = static_cast<std::size_t>(spec.precision);
        const std::size_t have = body.size() - signLength;
        // The zeros go in after the sign, which does not count as a digit: "%.5d" with -42 has 2
        // digits, needs 3 more and gives "-00042".
        if (have < want) body.insert(signLength, want - have, '0');
        spec.zeroPad = false;
    }
    padded(out, spec, widen(body), signLength);
}

void real(Output& out, const Spec& spec, const FormatArg& arg) {
    char digits[400];
    // The cap keeps the result inside digits: the largest double has 309 digits before the point,
    // and a sign, the point and 60 decimals bring it to 371 characters. Without a precision,
    // printf's default of 6 applies.
    const int precision = spec.precision >= 0 ? (spec.precision > 60 ? 60 : spec.precision) : 6;
    const double value = arg.asReal();
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    const std::string_view body(digits, result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - digits) : 0);
    padded(out, spec, widen(body), !body.empty() && body[0] == '-' ? 1 : 0);
}

void pointer(Output& out, const Spec& spec, const FormatArg& arg) {
    static const char hex[] = "0123456789ABCDEF";
    char16_t body[16];
    std::uint64_t value = arg.asUnsigned();
    // Fills from the right, one hexadecimal digit per four bits, so leading zeros come by
    // themselves: 0x1A2B gives 0000000000001A2B.
    for (int i = 15; i >= 0; --i) {
        body[i] = static_cast<char16_t>(hex[value & 0xF]);
        value >>= 4;
    }
    padded(out, spec, std::u16string_view(body, 16));
}

}  // namespace

std::u16string formatText(std::size_t bufferChars, std::u16string_view format, const FormatArg* args,
                          std::size_t argCount) {
    // One character is set aside for the terminator a real buffer would need; a size of 0 yields
    // empty text.
    Output out(bufferChars > 0 ? bufferChars - 1 : 0);
    std::size_t next = 0;
    const std::size_t n = format.size();
    std::size_t i = 0;
    while (i < n && !out.full()) {
        const char16_t c = format[i++];
        if (c != u'%') {
            // A run of literal text goes out in one piece.
            const std::size_t end = std::min(format.find(u'%', i), n);
            // i is already past c, so the run starts at i - 1: in "ab%d" this writes "ab" and
            // leaves i on the percent sign.
            out.put(format.substr(i - 1, end - (i - 1)));
            i = end;
            continue;
        }
        Spec spec;
        // Flags may come in any order and repeat; '+', space and '#' are accepted but have no
        // effect.
        for (; i < n; ++i) {
            if (format[i] == u'-')
                spec.leftAlign = true;
            else if (format[i] == u'0')
                spec.zeroPad = true;
            else if (format[i] == u'+' || format[i] == u' ' || format[i] == u'#')
                continue;
            else
                break;
        }
        // The bound is checked before each digit is added, so width stays below 1000000 and the
        // int cannot overflow.
        while (i < n && format[i] >= u'0' && format[i] <= u'9' && spec.width < 100000)
            spec.width = spec.width * 10 + (format[i++] - u'0');
        if (i < n && format[i] == u'.') {
            ++i;
            spec.precision = 0;
            while (i < n && format[i] >= u'0' && format[i] <= u'9' && spec.precision < 100000)
                spec.precision = spec.precision * 10 + (format[i++] - u'0');
        }
        while (i < n && (format[i] == u'l' || format[i] == u'h' || format[i] == u'z' || format[i] == u'I')) ++i;
        // A conversion cut short by the end of the format prints nothing.
        if (i >= n) break;
        const char16_t conversion = format[i++];
        if (conversion == u'%') {
            out.put(u'%');
            continue;
        }
        // Without an argument left the conversion vanishes, but the text after it still prints.
        if (next >= argCount) continue;
        const FormatArg& arg = args[next++];
        switch (conversion) {
        case u's': {
            // An argument that is not text renders as empty, still padded to the width.
            std::u16string_view text = arg.kind() == FormatArg::Kind::Text ? arg.text() : std::u16string_view();
            if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
                text = text.substr(0, static_cast<std::size_t>(spec.precision));
            spec.zeroPad = false;
            padded(out, spec, text);
            break;
        }
        case u'c': {
            const char16_t ch = static_cast<char16_t>(arg.asUnsigned());
            padded(out, spec, std::u16string_view(&ch, 1));
            break;
        }
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
            integer(out, spec, static_cast<char>(conversion), arg);
            break;
        case u'f':
        case u'F':
            real(out, spec, arg);
            break;
        case u'p':
            pointer(out, spec, arg);
            break;
        // An unknown conversion prints nothing yet has used up its argument, so later ones keep
        // their places.
        default:
            break;
        }
    }
    return out.take();
}
