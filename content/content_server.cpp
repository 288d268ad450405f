/*
 * Answers a request for a content address with a stream and its Content-Type header. answerRequest
 * looks in the content folder first, when one is set, and then in the embedded package, so a file
 * on disk takes precedence over the packaged one. On the disk path an address is stripped of
 * origin, query and fragment, percent-decoded, and checked for steps out of the folder before a
 * file is opened, in that order. While the log is active, addresses other than HTML documents are
 * logged once each, tracked in one record shared by the whole process.
 */
#include "content/content_server.h"

#include "content/content_types.h"
#include "content/embedded_package.h"
#include "base/file_beneath.h"
#include "diagnostics/session_log.h"
#include "base/launch_settings.h"
#include "base/os.h"
#include "base/text.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// When neither sign occurs, find_first_of gives npos and substr keeps the whole text.
std::u16string_view cutAtQueryOrFragment(std::u16string_view text) {
    return text.substr(0, text.find_first_of(u"?#"));
}

bool isDocumentName(std::u16string_view name) {
    return endsWithIgnoreCase(name, u".html") || endsWithIgnoreCase(name, u".htm");
}

// True the first time a URI is seen, while the set has room.
bool rememberLogged(std::u16string_view uri) {
    LoggedUriRecord& record = loggedUriRecord();
    std::set<std::u16string>& uris = record.uris;
    // Long addresses that agree in their first kLoggedUriChars characters count as the same one.
    const std::u16string key(uri.substr(0, kLoggedUriChars));
    if (uris.count(key)) return false;
    if (uris.size() >= kMaxLoggedUris) {
        // The note about the full set is written once; an address already in the set returns above
        // and never causes it.
        if (!record.fullNoted) {
            record.fullNoted = true;
            logLine(u"[RES] 4096 distinct addresses logged: new ones are no longer logged");
        }
        return false;
    }
    uris.insert(key);
    return true;
}

// A segment that names a folder above: "..", and what Windows reads as it
// (dots and blanks only, trailing ones dropped). "a..b.png" is a name.
bool isParentStep(std::u16string_view segment) {
    // A single "." or an empty segment passes here. With two dots in a row, one character other
    // than a dot or blank is enough to make it a name.
    if (segment.find(u"..") == std::u16string_view::npos) return false;
    return segment.find_first_not_of(u". ") == std::u16string_view::npos;
}

// Both separators count, whatever the platform's own is.
bool hasParentStep(std::u16string_view relative) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = relative.find_first_of(u"/\\", start);
        // "a/../b" is judged as "a", ".." and "b". After a trailing separator start equals the
        // length, which substr allows, and the last segment is empty.
        if (isParentStep(relative.substr(start, end == std::u16string_view::npos ? end : end - start))) return true;
        if (end == std::u16string_view::npos) return false;
        start = end + 1;
    }
}

}  // namespace

LoggedUriRecord& loggedUriRecord() {
    // Created at first use and kept until the process ends; callers get the record itself, not a
    // copy.
    static LoggedUriRecord record;
    return record;
}

const std::set<std::u16string>& loggedUris() {
    return loggedUriRecord().uris;
}

// Works on UTF-8 bytes, since one character may be spread over several escapes: "%C3%A9" gives the
// bytes C3 A9, which together are one letter. Decoding is done once, so "%252E" becomes "%2E" and
// not a dot.
std::u16string percentDecodeUtf8(std::u16string_view text) {
    const std::string bytes = toUtf8(text);
    std::string decoded;
    decoded.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Two more characters must follow the sign. "%41" gives 4 * 16 + 1 = 65, the letter A; an
        // incomplete or non-hex escape such as "%4" or "%zz" stays as it is.
        if (bytes[i] == '%' && i + 2 < bytes.size()) {
            const int high = hexValue(bytes[i + 1]);
            const int low = hexValue(bytes[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(bytes[i]);
    }
    // An encoded NUL ends the name, as a C string would.
    decoded.resize(decoded.find('\0') == std::string::npos ? decoded.size() : decoded.find('\0'));
    return fromUtf8(decoded);
}

// Gives null for anything it does not serve, and sets mimeType only when a file was opened.
StreamRef findOnDiskUnder(std::u16string_view contentRoot, std::u16string_view uri, std::u16string& mimeType) {
    if (uri.size() <= contentOrigin.size() || !startsWithIgnoreCase(uri, contentOrigin)) return nullptr;
    // Cut before decoding, so an encoded "%3F" stays part of the name and does not start a query.
    const std::u16string_view rest = cutAtQueryOrFragment(uri.substr(contentOrigin.size()));
    if (rest.empty()) return nullptr;

    std::u16string relative = percentDecodeUtf8(rest);
    for (char16_t& c : relative)
        if (c == u'/') c = kPathSeparator;
    // Judged after decoding, so %2E%2E and %3A are refused like their plain forms.
    if (hasParentStep(relative) || relative.find(u':') != std::u16string::npos) return nullptr;
    // Decoding can empty a name that was not empty before: "%00a" ends at its first byte.
    if (relative.empty()) return nullptr;

    // The root, a separator and the name must fit the path buffers.
    if (contentRoot.size() + 1 + relative.size() > kMaxPathChars) return nullptr;
    StreamRef stream = openFileBeneath(contentRoot, relative);
    if (!stream) return nullptr;
    mimeType = contentTypeFor(extensionOf(relative));
    return stream;
}

StreamRef findOnDisk(std::u16string_view uri, std::u16string& mimeType) {
    return findOnDiskUnder(launchSettings().contentRoot, uri, mimeType);
}

ContentAnswer answerRequest(std::u16string_view uri) {
    std::u16string mimeType;
    StreamRef stream;
    std::u16string_view sourceTag = u"exe";
    // Also chooses the wording of the error below, so that it names the places really searched.
    const bool haveRoot = !launchSettings().contentRoot.empty();
    if (haveRoot) {
        stream = findOnDisk(uri, mimeType);
        if (stream) sourceTag = u"disk";
    }
    if (!stream) stream = findInPackage(uri, mimeType);

    // Nothing is remembered while the log is off, so an address first requested then can still be
    // logged later.
    if (logActive()) {
        const std::u16string_view name = cutAtQueryOrFragment(uri);
        // The name is tested without its query, so "a.html?x" is a document too. Documents are
        // sorted out first and take no room in the set.
        if (!isDocumentName(name) && rememberLogged(uri)) {
            if (stream) {
                std::uint64_t size = 0;
                // A stream that cannot tell its size is still served; the log shows it as 0.
                if (!stream->size(size)) size = 0;
                logFormat(u"[RES] %-4s %s (%s, %s)", sourceTag, uri, sizeText(size), mimeType);
            } else {
                logFormat(u"[RES ERROR] not found %s: %s", haveRoot ? u"on disk or in EXE" : u"in EXE resources", uri);
            }
        }
    }

    // An empty answer, without stream or header, stands for not found.
    if (!stream) return {};
    return {std::move(stream), u"Content-Type: " + mimeType};
}
