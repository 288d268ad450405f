// The disk lookup under hostile request URIs: whatever the URI, a stream it
// returns holds a file from inside the content root, never one beside it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "content/content_server.h"
#include "shell/command_line.h"
#include "base/text.h"

namespace {

namespace fs = std::filesystem;

struct Tree {
    fs::path base;
    std::u16string root;
    Tree() {
        base = fs::temp_directory_path() / ("quillora-fuzz-disk-" + std::to_string(::getpid()));
        fs::create_directories(base / "root" / "sub");
        std::ofstream(base / "root" / "game.html") << "INSIDE";
        std::ofstream(base / "root" / "sub" / "a b.png") << "INSIDE";
        std::ofstream(base / "root" / "sub" / "caf\xC3\xA9.txt") << "INSIDE";
        // Beside the root: reachable only through "..", which must never work.
        std::ofstream(base / "secret.txt") << "OUTSIDE";
        std::ofstream(base / "rootsecret.txt") << "OUTSIDE";
        root = fromUtf8((base / "root").string());
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

Tree& tree() {
    static Tree t;
    return t;
}

void check(std::u16string_view uri) {
    std::u16string mimeType;
    const StreamRef stream = findOnDiskUnder(tree().root, uri, mimeType);
    if (!stream) return;
    const std::vector<unsigned char> bytes = readAll(*stream);
    if (std::string(bytes.begin(), bytes.end()) != "INSIDE" || mimeType.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // As UTF-8 after the origin, and as raw code units (unpaired surrogates too).
    check(std::u16string(contentOrigin) + fromUtf8(text));
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    check(std::u16string(contentOrigin) + units);
    check(units);
    return 0;
}
