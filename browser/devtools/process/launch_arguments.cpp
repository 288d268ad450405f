#include "browser/devtools/process/launch_arguments.h"

#include <algorithm>

#include "base/text.h"

namespace devtools {

namespace {

std::vector<std::string> splitArguments(std::u16string_view text) {
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(u' ', at), text.size());
        if (end > at) arguments.push_back(toUtf8(text.substr(at, end - at)));
        at = end + 1;
    }
    return arguments;
}

}  // namespace

std::vector<std::string> sharedLaunchArguments(std::u16string_view userDataFolder, const EnvironmentOptions& options) {
    std::vector<std::string> arguments;
    for (std::string& argument : splitArguments(options.additionalBrowserArguments)) {
        // Everything the page needs is same-origin: turning the browser's
        // same-origin checks off would only open it to other origins.
        if (argument == "--disable-web-security") continue;
        arguments.push_back(std::move(argument));
    }
    if (!userDataFolder.empty()) arguments.push_back("--user-data-dir=" + toUtf8(userDataFolder));
    arguments.push_back("--no-first-run");
    arguments.push_back("--no-default-browser-check");
    return arguments;
}

}  // namespace devtools
