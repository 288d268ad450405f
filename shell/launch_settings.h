// How the command line fills the launch settings (base/launch_settings.h),
// and the names and folders derived from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/launch_settings.h"

// Reads the process command line into launchSettings(): the logging switches
// and the start document, with the content root and start URL derived from it.
void readCommandLine();

// The same rules over an argument list (element 0 is the program), for
// callers that already hold one; nullptr stands for a list that could not be
// split.
void readArguments(LaunchSettings& settings, const std::vector<std::u16string>* arguments);

// Percent-encoding of one file name for a URL path: ASCII letters, digits and
// "-._~" stay, every other UTF-8 byte becomes %XX.
std::u16string escapeFileName(std::u16string_view name);

// The browser's data folder: the temporary folder followed by gameData; empty
// when the temporary folder is unknown or the result would not fit in 259
// characters.
std::u16string computeDataFolder();
