/*
 * Fills the launch settings from the arguments and derives the content root, start URL and data
 * folder path. readCommandLine fetches the process's arguments and hands them to readArguments,
 * while computeDataFolder only builds a path from the temporary folder.
 */
#include "shell/launch_settings.h"

#include "base/format.h"
#include "base/os.h"
#include "base/text.h"

void readArguments(LaunchSettings& settings, const std::vector<std::u16string>* arguments) {
    settings.loggingEnabled = settings.loggingDefault;
    if (!arguments) return;

    bool noLogSeen = false;
    for (std::size_t i = 1; i < arguments->size(); ++i) {
        const std::u16string& argument = (*arguments)[i];
        const std::u16string extension = extensionOf(argument);
        const bool isDocument = equalsIgnoreCase(extension, u".html") || equalsIgnoreCase(extension, u".htm");
        if (equalsIgnoreCase(argument, u"--nolog")) {
            noLogSeen = true;
            continue;
        }
        if (equalsIgnoreCase(argument, u"--log") || equalsIgnoreCase(argument, u"--debug") ||
            equalsIgnoreCase(argument, u"-d")) {
            settings.loggingEnabled = true;
            continue;
        }
        // The last existing document wins; one whose absolute path is empty or too long leaves the
        // earlier choice standing.
        if (isDocument && pathExists(argument)) {
            const std::u16string absolute = absolutePath(argument);
            if (!absolute.empty() && absolute.size() <= kMaxPathChars) settings.startDocument = absolute;
        }
    }
    // Waits until the loop is done, so --nolog beats --log in either order.
    if (noLogSeen) settings.loggingEnabled = false;

    if (!settings.startDocument.empty()) {
        settings.contentRoot = parentPath(settings.startDocument);
        settings.startUrl = std::u16string(contentOrigin) + escapeFileName(fileNameOf(settings.startDocument));
    }
}

void readCommandLine() {
    const auto arguments = commandLineArguments();
    readArguments(launchSettings(), arguments ? &*arguments : nullptr);
}

std::u16string escapeFileName(std::u16string_view name) {
    std::u16string escaped;
    for (const char byte : toUtf8(name)) {
        // A plain char may be negative above 0x7F; as unsigned, byte 0xC3 is written as %C3.
        const auto value = static_cast<unsigned char>(byte);
        const char16_t c = value;
        if (isAsciiAlnum(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~')
            escaped.push_back(c);
        else
            escaped += formatBounded(8, u"%%%02X", static_cast<unsigned>(value));
    }
    return escaped;
}

std::u16string computeDataFolder() {
    const std::u16string temporary = temporaryFolder();
    if (temporary.empty()) return {};
    std::u16string folder = formatBounded(kMaxPathChars + 1, u"%sgameData", temporary);
    // The 8 is the length of "gameData": with a limit of 259, a temporary path of 251 characters
    // still fits and one of 252 gives an empty result.
    if (temporary.size() + 8 > kMaxPathChars) return {};
    return folder;
}
