// Answers the requests for the content origin: from a file under the content
// root when a start document was given, else from the embedded package. The
// browser layer hands them in (browser/content_requests.h). Main thread only.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "base/byte_stream.h"

// The answer to one request URI: the body with its headers, or no body when
// neither the disk nor the package has the file (the request is then left
// without a response). Logs the URI once, as found or not.
struct ContentAnswer {
    StreamRef body;
    std::u16string headers;
};
ContentAnswer answerRequest(std::u16string_view uri);

// The disk lookup under launchSettings().contentRoot; mimeType is written only
// when a stream is returned.
StreamRef findOnDisk(std::u16string_view uri, std::u16string& mimeType);

// The same lookup under a given root (the fuzzer and tests use it directly).
StreamRef findOnDiskUnder(std::u16string_view contentRoot, std::u16string_view uri, std::u16string& mimeType);

// Percent-decoding of a URI path, the decoded bytes read as UTF-8 and the
// result ending at its first NUL. Malformed escapes stay as they are.
std::u16string percentDecodeUtf8(std::u16string_view text);

// The URIs written to the log so far (exact comparison of their first
// kLoggedUriChars characters). A game asks for a handful of files; a page that
// makes up addresses without end must not make the shell keep them all:
// after kMaxLoggedUris distinct ones, new URIs are no longer logged (noted
// once), so the set holds at most about 8 MB.
inline constexpr std::size_t kLoggedUriChars = 1024;
inline constexpr std::size_t kMaxLoggedUris = 4096;
const std::set<std::u16string>& loggedUris();
// Tests only: an empty set, as at program start.
void forgetLoggedUrisForTesting();
