/*
 * Hides document names in a message by putting "page" in place of text that ends in .htm or .html,
 * in upper or lower case. One pass copies the message to out; at such an ending it takes back what
 * it already copied, as far as the last character endsToken accepts. Thus "open
 * C:\docs\my.file.html?x=1" becomes "open page?x=1".
 */
#include "diagnostics/session_log.h"

#include <algorithm>

#include "base/text.h"

namespace {

bool endsToken(char16_t c) {
    switch (c) {
    case u'"':
    case u'\'':
    case u'(':
    case u')':
    case u',':
    case u'<':
    case u'=':
    case u'>':
    case u'[':
    case u']':
    case u'`':
        return true;
    default:
        return isWideSpace(c);
    }
}

}  // namespace

std::u16string maskDocumentNames(std::u16string_view message) {
    std::u16string out;
    out.reserve(message.size());
    const std::size_t n = message.size();
    std::size_t i = 0;
    while (i < n) {
        if (message[i] != u'.') {
            // Only a dot can start a document name: copy up to the next one.
            const std::size_t dot = std::min(message.find(u'.', i), n);
            out.append(message.substr(i, dot - i));
            i = dot;
            continue;
        }
        if (n - i >= 4 && equalsIgnoreCase(message.substr(i, 4), u".htm")) {
            std::size_t end = i + 4;
            if (end < n && (message[end] == u'l' || message[end] == u'L')) ++end;
            // A letter or digit here means a different word, so ".htmx" stays as it is.
            if (end >= n || !isWideAlnum(message[end])) {
                while (!out.empty() && !endsToken(out.back())) out.pop_back();
                out += u"page";
                i = end;
                continue;
            }
        }
        out.push_back(message[i]);
        ++i;
    }
    return out;
}
