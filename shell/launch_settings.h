// What the build and the command line decide before the shell does anything
// else. Filled on the main thread at start; read-only afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The content host name is under the reserved .invalid top-level domain, so
// no name server ever resolves it: the shell answers every request for it.
inline constexpr std::u16string_view kContentHost = u"quillora.invalid";
inline constexpr std::u16string_view contentOrigin = u"https://quillora.invalid/";

struct LaunchSettings {
    bool developerMode = QUILLORA_DEVELOPER_MODE;
    bool loggingDefault = QUILLORA_LOGGING_DEFAULT;
    bool loggingEnabled = QUILLORA_LOGGING_DEFAULT;
    std::u16string startDocument;
    std::u16string contentRoot;
    std::u16string startUrl = std::u16string(contentOrigin) + u"game.html";
    std::u16string dataFolder;
};

// The process's one record.
LaunchSettings& launchSettings();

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
