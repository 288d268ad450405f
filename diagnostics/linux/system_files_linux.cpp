/*
 * Reads small system files, folders and links into strings for the fact gatherers. Text flows from
 * readFile through trimmed into firstLine, on which the header's numberFile builds; folderEntries
 * and linkTarget go to the system on their own. No state is kept between calls, and a failure
 * comes back as an empty result.
 */
#include "diagnostics/linux/system_files_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace system_files {

bool readFile(const std::string& path, std::string& content, std::size_t limit) {
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[8192];
    // Stops at limit, so a longer file is cut and still returns true, as does one whose read fails
    // part way.
    while (content.size() < limit) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - content.size()));
        if (n <= 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::strchr(" \t\r\n", text.front())) text.remove_prefix(1);
    while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.remove_suffix(1);
    return text;
}

std::string firstLine(const std::string& path) {
    std::string content;
    if (!readFile(path, content, 4096)) return {};
    return std::string(trimmed(std::string_view(content).substr(0, content.find('\n'))));
}

std::vector<std::string> folderEntries(const std::string& path, bool* opened) {
    std::vector<std::string> names;
    DIR* folder = ::opendir(path.c_str());
    if (opened) *opened = folder != nullptr;
    if (!folder) return names;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    // readdir gives no fixed order; sorting makes results repeatable, by text, so "cpu10" comes
    // before "cpu2".
    std::sort(names.begin(), names.end());
    return names;
}

std::string linkTarget(const std::string& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    // readlink writes no terminating NUL, so the length it returned bounds the view.
    const std::string_view target(buffer, static_cast<std::size_t>(n));
    return std::string(target.substr(target.rfind('/') + 1));
}

}  // namespace system_files
