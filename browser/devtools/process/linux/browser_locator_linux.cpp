/*
 * Finds the browser by trying known names in the PATH folders, and learns its version by running
 * it with --version and reading its output through a pipe. The version query blocks its caller,
 * reading for about five seconds at most, and the child is killed and reaped before the text is
 * parsed.
 */
#include "browser/devtools/process/browser_locator.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace devtools {

namespace {

constexpr const char* kBrowserNames[] = {"chromium", "chromium-browser", "google-chrome-stable", "google-chrome",
                                         "microsoft-edge-stable"};

// Monotonic, so a change of the wall clock cannot stretch or cut short a deadline.
std::uint64_t nowMs() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

// The regular-file test is needed because a folder can pass X_OK too; stat follows links, so a
// link to a program counts.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string locateBrowser() {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::vector<std::string> folders;
    for (const char* p = path;;) {
        const char* colon = std::strchr(p, ':');
        std::string folder = colon ? std::string(p, colon) : std::string(p);
        // An empty PATH entry means the current folder: "/usr/bin::/bin" gives "/usr/bin", "." and
        // "/bin".
        folders.push_back(folder.empty() ? "." : folder);
        if (!colon) break;
        p = colon + 1;
    }
    // The name's rank comes before the folder's: chromium in the last folder wins over
    // google-chrome in the first.
    for (const char* name : kBrowserNames)
        for (const std::string& folder : folders)
            if (const std::string candidate = folder + "/" + name; isExecutableFile(candidate)) return candidate;
    return {};
}

bool versionQueryRunsTheBrowser() {
    return true;
}

std::string browserVersionOf(const std::string& program) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 2);
        }
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A group of its own, so that whatever it starts ends with it.
        ::setpgid(0, 0);
        // Nothing is allocated between fork and exec: another thread may have held the allocator's
        // lock at the fork, and the child would wait for it forever.
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--version"), nullptr};
        ::execve(program.c_str(), argv, environ);
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return {};
    }
    ::setpgid(pid, pid);  // either side may come first
    std::string text;
    const std::uint64_t deadline = nowMs() + 5000;
    // Ends at end of output, on an error, past 4096 bytes or at the deadline; what came in by then
    // is still parsed. Each poll gets only the time left: 2000 ms in, it waits at most 3000.
    for (;;) {
        const std::uint64_t now = nowMs();
        if (now >= deadline) break;
        pollfd readable {out[0], POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(deadline - now)) <= 0) break;
        char chunk[512];
        const ssize_t n = ::read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > 4096) break;
    }
    ::close(out[0]);
    // A run that hangs, or left anything running behind it, ends here.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // "Chromium 156.0.8078.149 built on ...": the first word made of digits and dots.
    std::size_t at = 0;
    // A number without a dot, such as "64", is passed over, and so is the empty word between two
    // blanks.
    while (at < text.size()) {
        const std::size_t end = text.find_first_of(" \t\r\n", at);
        const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!word.empty() && word.find_first_not_of("0123456789.") == std::string::npos &&
            word.find('.') != std::string::npos)
            return word;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

}  // namespace devtools
