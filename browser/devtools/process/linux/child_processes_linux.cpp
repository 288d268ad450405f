#include "browser/devtools/process/child_processes.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string_view>

namespace devtools {

namespace {

// The whole of a small /proc file; empty when the process has gone. Plain
// read(): a file stream throws when the process ends while it is read.
std::string readProcFile(int pid, const char* name) {
    std::string text;
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0 || text.size() > (1u << 20)) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

struct ProcessStat {
    bool found = false;
    char state = '?';
    int parent = 0;
};

// /proc/<pid>/stat: "pid (name) state ppid ..."; the name may hold spaces
// and parentheses, so the fields are read after its last ")".
ProcessStat readStat(int pid) {
    ProcessStat stat;
    const std::string text = readProcFile(pid, "stat");
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return stat;
    std::istringstream fields(text.substr(close + 1));
    fields >> stat.state >> stat.parent;
    stat.found = static_cast<bool>(fields);
    return stat;
}

// Chromium rewrites its helpers' command lines into one text with spaces
// between the switches; an unchanged one has NULs between them.
std::string switchValue(const std::string& commandLine, const std::string& name) {
    const std::string prefix = name + "=";
    std::size_t at = 0;
    while (at < commandLine.size()) {
        std::size_t end = commandLine.find_first_of(std::string_view("\0 ", 2), at);
        if (end == std::string::npos) end = commandLine.size();
        if (commandLine.compare(at, prefix.size(), prefix) == 0 && end - at >= prefix.size())
            return commandLine.substr(at + prefix.size(), end - at - prefix.size());
        at = end + 1;
    }
    return {};
}

}  // namespace

std::vector<ChildProcess> descendantProcesses(int ancestorPid) {
    std::vector<ChildProcess> found;
    if (ancestorPid <= 0) return found;
    DIR* folder = opendir("/proc");
    if (!folder) return found;
    std::map<int, int> parents;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        const ProcessStat stat = readStat(static_cast<int>(pid));
        if (stat.found && stat.state != 'Z' && stat.state != 'X') parents[static_cast<int>(pid)] = stat.parent;
    }
    closedir(folder);
    for (const auto& [pid, parent] : parents) {
        // Up the chain of parents (the browser's helpers hang under its zygotes too).
        int above = parent;
        for (int depth = 0; depth < 8 && above > 1 && above != ancestorPid; ++depth) {
            const auto next = parents.find(above);
            above = next == parents.end() ? 0 : next->second;
        }
        if (above != ancestorPid) continue;
        const std::string commandLine = readProcFile(pid, "cmdline");
        found.push_back({pid, switchValue(commandLine, "--type"), switchValue(commandLine, "--utility-sub-type")});
    }
    return found;
}

void endProcessesNaming(const std::string& text) {
    if (text.empty()) return;
    DIR* folder = opendir("/proc");
    if (!folder) return;
    const int self = static_cast<int>(::getpid());
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        std::string commandLine = readProcFile(static_cast<int>(pid), "cmdline");
        std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
        if (commandLine.find(text) != std::string::npos) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    closedir(folder);
}

bool processRunning(int pid) {
    const ProcessStat stat = readStat(pid);
    return stat.found && stat.state != 'Z' && stat.state != 'X';
}

}  // namespace devtools
