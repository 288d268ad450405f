// readArguments on any argument list (NUL separates arguments). It runs in a
// folder holding a few documents, so existing names are found as well. The
// result always keeps the rules: a start document is an existing absolute
// .html/.htm path of at most 259 characters, the content root is its folder,
// the start URL stays on the content origin, and "--nolog" always wins.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_text.h"
#include "shell/command_line.h"
#include "base/os.h"
#include "base/text.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const fs::path folder = fs::temp_directory_path() / "quillora-command-line-fuzz";
    fs::create_directories(folder / "dir.html");
    for (const char* name : {"a.html", "B.HTM", "my game.html", "a+b.htm", "x.txt"})
        std::ofstream(folder / name) << "<p>";
    fs::current_path(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = fuzzText(data, size);
    std::vector<std::u16string> arguments {u"quillora"};
    bool noLog = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\0') continue;
        arguments.push_back(text.substr(start, i - start));
        noLog = noLog || equalsIgnoreCase(arguments.back(), u"--nolog");
        start = i + 1;
    }

    LaunchSettings settings;
    settings.loggingDefault = (size & 1) != 0;
    readArguments(settings, &arguments);

    if (noLog && settings.loggingEnabled) std::abort();
    if (!startsWithIgnoreCase(settings.startUrl, contentOrigin)) std::abort();
    if (settings.startDocument.empty()) {
        if (!settings.contentRoot.empty() || settings.startUrl != std::u16string(contentOrigin) + u"game.html")
            std::abort();
        return 0;
    }
    const std::u16string extension = extensionOf(settings.startDocument);
    if (!equalsIgnoreCase(extension, u".html") && !equalsIgnoreCase(extension, u".htm")) std::abort();
    if (settings.startDocument.size() > kMaxPathChars || !pathExists(settings.startDocument)) std::abort();
    if (absolutePath(settings.startDocument) != settings.startDocument) std::abort();
    if (settings.contentRoot != parentPath(settings.startDocument)) std::abort();
    if (settings.startUrl != std::u16string(contentOrigin) + escapeFileName(fileNameOf(settings.startDocument)))
        std::abort();
    return 0;
}
