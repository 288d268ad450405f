#include "browser/devtools/devtools_entry.h"

#include <set>

#include "base/text.h"
#include "browser/devtools/protocol/browser_link.h"
#include "browser/devtools/process/browser_locator.h"
#include "browser/devtools/process/browser_process.h"
#include "browser/devtools/protocol/started_version.h"

namespace {

// The lifecycle asks for its browser right after its windows; the first
// answer may take seconds on a loaded machine.
constexpr unsigned kStartWaitMs = 2000;
constexpr unsigned kAnswerWaitMs = 5000;

}  // namespace

namespace devtools {

namespace {

std::set<std::shared_ptr<BrowserLink>>& startingLinks() {
    static std::set<std::shared_ptr<BrowserLink>> starting;
    return starting;
}

}  // namespace

HResult startBrowserLink(std::shared_ptr<BrowserLink> link, EnvironmentCompletion completion) {
    startingLinks().insert(link);
    noteBrowserStarting();
    link->start([link, completion = std::move(completion)](HResult result, EnvironmentRef environment) mutable {
        std::shared_ptr<BrowserLink> keep = link;
        link.reset();
        startingLinks().erase(keep);
        return completion(result, std::move(environment));
    });
    return kOk;
}

}  // namespace devtools

void abandonEnvironmentRequests() {
    std::set<std::shared_ptr<devtools::BrowserLink>> starting;
    starting.swap(devtools::startingLinks());
    for (const std::shared_ptr<devtools::BrowserLink>& link : starting) link->abandon();
}

bool waitForBrowsersToEnd() {
    devtools::waitForClosedBrowsers();
    return devtools::runningBrowserProcesses() == 0;
}

bool browsersClosedCleanly() {
    return devtools::allBrowsersClosedCleanly();
}

HResult availableBrowserVersionString(std::u16string_view, std::u16string& version) {
    version.clear();
    const std::string program = devtools::locateBrowser();
    if (program.empty()) return kFileNotFound;
    // Where asking the program runs a second browser, the one this process
    // starts tells its version in its first answer instead.
    std::string text;
    if (devtools::versionQueryRunsTheBrowser()) text = devtools::startedBrowserVersion(kStartWaitMs, kAnswerWaitMs);
    if (text.empty()) text = devtools::browserVersionOf(program);
    if (text.empty()) return kFail;
    version = fromUtf8(text);
    return kOk;
}
