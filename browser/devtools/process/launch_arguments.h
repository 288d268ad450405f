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

}  // namespace devtools
