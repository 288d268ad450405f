// What both platforms' entry points share once they have chosen their
// pieces: holding a started link until its first answer, and the version
// and shutdown entry points, which need only the locator and the process
// bookkeeping.
#pragma once

#include <memory>

#include "browser/browser_platform.h"

namespace devtools {

class BrowserLink;

// Starts the link and keeps it alive until its first answer hands it to the
// environment (a process that ends meanwhile still takes the browser along).
HResult startBrowserLink(std::shared_ptr<BrowserLink> link, EnvironmentCompletion completion);

}  // namespace devtools
