// Fetch interception: the shell's resource filter as Fetch patterns, each
// paused request raised as the resource-requested event, and the answer
// fulfilled from the response's stream (a part of it for a Range) or
// failed as an unknown host.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/browser_platform.h"

namespace devtools {

class DevToolsResponse : public WebResourceResponse {
public:
    StreamRef body;
    int status = 200;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A response from its parts; headers are "Name: value" lines, CR LF between them.
ResponseRef makeResponse(StreamRef body, int statusCode, std::u16string_view reasonPhrase, std::u16string_view headers);

}  // namespace devtools
