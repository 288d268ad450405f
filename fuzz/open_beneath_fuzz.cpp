// The confined open against random trees of folders, files and links (relative
// and absolute, inside and out, chains and loops): whatever the tree and the
// name, an opened file is a regular file inside the root, never the file
// beside it, and both ways of resolving (the kernel's and the component walk)
// agree.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "base/linux/file_beneath_linux.h"

namespace {

namespace fs = std::filesystem;

const char* const kNames[] = {"a", "b", "c", "d"};
const char* const kTargets[] = {"a",   "b",      "../outside",         "../outside/secret", "a/b",     "../root/a",
                                "..",  ".",      "/proc/self/environ", "@outside/secret",   "@root/a", "c/../d",
                                "b/a", "../../x"};

fs::path base() {
    static const fs::path folder = [] {
        const char* sandbox = std::getenv("QUILLORA_FUZZ_SANDBOX");
        return fs::path(sandbox ? sandbox : fs::temp_directory_path().string()) /
               ("open-beneath-" + std::to_string(::getpid()));
    }();
    return folder;
}

std::string readFd(int fd) {
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::error_code ignored;
    fs::remove_all(base(), ignored);
    fs::create_directories(base() / "root");
    fs::create_directories(base() / "outside");
    std::ofstream(base() / "outside" / "secret") << "OUTSIDE";
    // Each two bytes plant one entry at a path of up to two names under the root.
    std::size_t i = 0;
    for (; i + 1 < size && data[i] != 0xFF; i += 2) {
        const fs::path at = base() / "root" / kNames[data[i] % 4] / (data[i] & 4 ? kNames[(data[i] >> 3) % 4] : "");
        fs::create_directories(at.parent_path(), ignored);
        const std::uint8_t what = data[i + 1];
        if (what % 3 == 0) {
            std::ofstream(at) << "INSIDE";
        } else if (what % 3 == 1) {
            fs::create_directory(at, ignored);
        } else {
            std::string target = kTargets[(what / 3) % (sizeof kTargets / sizeof *kTargets)];
            if (target[0] == '@') target = (base() / target.substr(1)).string();
            fs::create_symlink(target, at, ignored);
        }
    }
    // The rest is the name asked for.
    std::string name(reinterpret_cast<const char*>(data) + std::min(i + 1, size), size - std::min(i + 1, size));
    if (name.find('\0') != std::string::npos) return 0;

    const std::string root = (base() / "root").string();
    const int kernel = openRegularFileBeneath(root, name, BeneathMethod::automatic);
    const int walk = openRegularFileBeneath(root, name, BeneathMethod::componentWalk);
    if ((kernel >= 0) != (walk >= 0)) std::abort();
    if (kernel >= 0 && readFd(kernel) != "INSIDE") std::abort();
    if (walk >= 0 && readFd(walk) != "INSIDE") std::abort();
    return 0;
}
