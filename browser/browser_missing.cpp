// The browser entry points of a build without a browser layer: they fail at
// once, as a machine without the browser runtime does.
#include "browser/browser_platform.h"

HResult createEnvironmentWithOptions(std::u16string_view, std::u16string_view, const EnvironmentOptions&,
                                     EnvironmentCompletion) {
    return kFileNotFound;
}

HResult availableBrowserVersionString(std::u16string_view, std::u16string& version) {
    version.clear();
    return kFileNotFound;
}

bool waitForBrowsersToEnd() { return true; }
