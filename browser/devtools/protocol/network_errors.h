// Chromium's network error names (net::ERR_...) as the web error status
// numbers of the navigation-completed event.
#pragma once

#include <string_view>

namespace devtools {

// 0 (unknown) for a name not in the table.
int webErrorStatusFor(std::string_view errorText);

}  // namespace devtools
