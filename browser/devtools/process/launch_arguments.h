// The browser's command line for an environment request, the part both
// platforms share: the additional arguments (less those the shell refuses),
// the data folder and the switches a hosted browser needs. Each platform's
// entry adds its own switches, the pipe's and the first page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "browser/browser_platform.h"

namespace devtools {

std::vector<std::string> sharedLaunchArguments(std::u16string_view userDataFolder, const EnvironmentOptions& options);

// Whether program (a path) is Microsoft Edge, whose --kiosk means more than
// Chromium's.
bool isEdgeProgram(std::string_view program);

// The Windows browser's switches: the shared ones, Edge's stand-ins for
// switches that mean something else there, the switches that keep a page
// under the top-most game window running as a visible one, and every
// --disable-features list joined into one.
std::vector<std::string> windowsLaunchArguments(std::string_view program, std::u16string_view userDataFolder,
                                                const EnvironmentOptions& options);

// Chromium reads only the last --disable-features: every list of arguments
// is joined into one, in the place of the first, with extra after them
// (each feature once). None at all and no extra: no switch.
std::vector<std::string> joinDisabledFeatures(std::vector<std::string> arguments,
                                              const std::vector<std::string>& extra = {});

}  // namespace devtools
