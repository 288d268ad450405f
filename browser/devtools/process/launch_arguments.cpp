#include "browser/devtools/process/launch_arguments.h"

#include <algorithm>

#include "base/text.h"

namespace devtools {

namespace {

constexpr std::string_view kDisableFeatures = "--disable-features=";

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

void addFeatures(std::string_view list, std::vector<std::string>& features) {
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        const std::string feature(list.substr(at, end - at));
        if (!feature.empty() && std::find(features.begin(), features.end(), feature) == features.end())
            features.push_back(feature);
        at = end + 1;
    }
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Edge's --kiosk is Edge's own kiosk mode, which browses InPrivate: local
// storage stays in memory and the saved progress would never reach the data
// folder. What Chromium's --kiosk shows is had from other switches:
//   full window, no browser UI  --start-fullscreen (as F11 at start: no tab
//                               strip, no toolbar; the embedder then sizes
//                               the window to the game window)
//   no first-run pages          --no-first-run, --no-default-browser-check
//                               (passed to every browser already)
// Every other switch of the set-up's list means the same to Edge.
void replaceForEdge(std::vector<std::string>& arguments) {
    for (std::string& argument : arguments)
        if (argument == "--kiosk") argument = "--start-fullscreen";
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
    // A permission request is denied at once: no prompt shows over the game.
    arguments.push_back("--deny-permission-prompts");
    return arguments;
}

bool isEdgeProgram(std::string_view program) {
    const std::size_t slash = program.find_last_of("\\/");
    const std::string name = lowerAscii(slash == std::string_view::npos ? program : program.substr(slash + 1));
    return name == "msedge.exe" || name.rfind("microsoft-edge", 0) == 0;
}

std::vector<std::string> windowsLaunchArguments(std::string_view program, std::u16string_view userDataFolder,
                                                const EnvironmentOptions& options) {
    std::vector<std::string> arguments = sharedLaunchArguments(userDataFolder, options);
    if (isEdgeProgram(program)) replaceForEdge(arguments);
    // The game window is top-most over the whole screen and the page lives
    // in a window of another process inside it: Windows' occlusion count
    // would call the page hidden and Chromium would throttle it.
    arguments.push_back("--disable-backgrounding-occluded-windows");
    return joinDisabledFeatures(std::move(arguments), {"CalculateNativeWinOcclusion"});
}

std::vector<std::string> joinDisabledFeatures(std::vector<std::string> arguments,
                                              const std::vector<std::string>& extra) {
    std::vector<std::string> features;
    std::vector<std::string> out;
    std::size_t place = std::string::npos;
    for (std::string& argument : arguments) {
        if (argument.rfind(kDisableFeatures, 0) != 0) {
            out.push_back(std::move(argument));
            continue;
        }
        if (place == std::string::npos) {
            place = out.size();
            out.emplace_back();
        }
        addFeatures(std::string_view(argument).substr(kDisableFeatures.size()), features);
    }
    for (const std::string& feature : extra) addFeatures(feature, features);
    if (features.empty()) {
        if (place != std::string::npos) out.erase(out.begin() + static_cast<std::ptrdiff_t>(place));
        return out;
    }
    std::string joined(kDisableFeatures);
    for (std::size_t i = 0; i < features.size(); ++i) joined += (i ? "," : "") + features[i];
    if (place == std::string::npos) {
        out.push_back(std::move(joined));
    } else {
        out[place] = std::move(joined);
    }
    return out;
}

}  // namespace devtools
