// What the build and the command line decide before the shell does anything
// else: one process-wide record every layer reads. The shell fills it on the
// main thread at start (shell/command_line.h); read-only afterwards.
#pragma once

#include <string>
#include <string_view>

// The content host name is under the reserved .invalid top-level domain, so
// no name server ever resolves it: the shell answers every request for it.
inline constexpr std::u16string_view kContentHost = u"quillora.invalid";
inline constexpr std::u16string_view contentOrigin = u"https://quillora.invalid/";

struct LaunchSettings {
    bool developerMode = QUILLORA_DEVELOPER_MODE;
    bool loggingDefault = QUILLORA_LOGGING_DEFAULT;
    bool loggingEnabled = QUILLORA_LOGGING_DEFAULT;
    std::u16string startDocument;
    // A document named on the command line that the content server would
    // not serve (unreadable, or a link out of its folder): not used, told.
    std::u16string refusedStartDocument;
    std::u16string contentRoot;
    std::u16string startUrl = std::u16string(contentOrigin) + u"game.html";
    std::u16string dataFolder;
};

// The process's one record.
LaunchSettings& launchSettings();
