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

// Tells (standard error, and the log when it is open) of a start document
// that was named but not taken because it could not be served.
void reportRefusedStartDocument();

// The same rules over an argument list (element 0 is the program), for
// callers that already hold one; nullptr stands for a list that could not be
// split.
void readArguments(LaunchSettings& settings, const std::vector<std::u16string>* arguments);

// Percent-encoding of one file name for a URL path: ASCII letters, digits and
// "-._~" stay, every other UTF-8 byte becomes %XX.
std::u16string escapeFileName(std::u16string_view name);

// Copies of the program running at one time each get a data folder of their
// own: gameData, then gameData-2, gameData-3, ...
inline constexpr unsigned kMaxDataFolders = 16;

// The browser's data folder: the temporary folder followed by gameData, or
// the first gameData-<n> that no other running copy holds. The first call
// claims it (a lock file beside it, held until the process ends; stale
// folders of copies that are gone are removed) and creates it, never through
// a link; later calls return the same folder. Empty when no folder could be
// claimed or the path would not fit in 259 characters; *problem (if given)
// then says why, for the log and the player.
std::u16string computeDataFolder(std::u16string* problem = nullptr);
// After the data folder has been removed: removes its lock file and lets go,
// and the private temporary folder it was in when nothing else is left there.
void releaseDataFolder();
// Lets go of the claim, so that a test can claim again.
void releaseDataFolderForTesting();
