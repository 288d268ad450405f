// The browser runtime's version, as the browser layer finds the installed
// runtime (no browser folder given). Nothing is started here for it.
#include "browser/browser_platform.h"
#include "diagnostics/report_facts.h"

RuntimeFacts gatherRuntimeFacts() {
    RuntimeFacts runtime;
    std::u16string version;
    if (!failed(availableBrowserVersionString(u"", version)) && !version.empty()) {
        runtime.found = true;
        runtime.version = std::move(version);
    }
    return runtime;
}
