// What the browser benchmarks share: the program's own loop, a headless
// browser through the layer, temporary folders and a free loopback port.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/browser_platform.h"
#include "content/embedded_package.h"
#include "base/main_loop.h"
#include "base/text.h"

namespace benchsupport {

namespace fs = std::filesystem;

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Lets the loop run for a while (the browser settles, the other side idles).
inline void runFor(unsigned milliseconds) {
    runUntil([] { return false; }, milliseconds);
}

inline double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("qb-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

inline void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline void writeResource(const fs::path& path, int id) {
    const StreamRef stream = openResourceStream(id);
    const std::vector<unsigned char> bytes = stream ? readAll(*stream) : std::vector<unsigned char>();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The file name of the game's track i (0 to 4): m1.ogg to m5.ogg.
inline std::string trackFileName(int i) {
    std::string name = "m";
    name += static_cast<char>('1' + i);
    name += ".ogg";
    return name;
}

inline int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace benchsupport
