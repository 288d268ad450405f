// The browser's requests for the content origin, answered by the content
// server (content/content_server.h).
#pragma once

#include "browser/browser_platform.h"

// The resource-requested handler. Always succeeds; the browser learns the
// outcome from the response that is, or is not, attached.
HResult serveRequest(Environment& environment, WebResourceRequestedArgs& arguments);
