/*
 * Starts a browser with a pair of pipes on its descriptors 3 and 4, moves bytes over them and ends
 * it together with its process group. After the constructor has forked, write() and
 * readAvailable() use our non-blocking ends, and waitForExit() reaps the process and keeps its
 * exit for later calls. runningCount rises once per started process and falls once when
 * waitForExit() finds it gone. Finding the browser and asking for its version work without a
 * BrowserProcess.
 */
#include "browser/devtools/browser_process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "base/launch_settings.h"

extern char** environ;

namespace devtools {

namespace {

constexpr const char* kBrowserNames[] = {"chromium", "chromium-browser", "google-chrome-stable", "google-chrome",
                                         "microsoft-edge-stable"};

// Started browser processes not yet seen to have ended; reapers on their
// own threads count them down.
std::atomic<int> runningCount{0};

// The monotonic clock keeps the time limits right when the system time is changed.
std::uint64_t nowMs() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

// Folders can pass the X_OK test too, so the regular-file check is needed.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string findBrowserOnPath() {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::vector<std::string> folders;
    for (const char* p = path;;) {
        const char* colon = std::strchr(p, ':');
        std::string folder = colon ? std::string(p, colon) : std::string(p);
        // An empty PATH entry means the current folder: "/usr/bin::/opt" gives "/usr/bin", "." and
        // "/opt".
        folders.push_back(folder.empty() ? "." : folder);
        if (!colon) break;
        p = colon + 1;
    }
    // Names form the outer loop, so their order outranks that of PATH: chromium in the last folder
    // wins over google-chrome in the first.
    for (const char* name : kBrowserNames)
        for (const std::string& folder : folders)
            if (const std::string candidate = folder + "/" + name; isExecutableFile(candidate)) return candidate;
    return {};
}

BrowserProcess::BrowserProcess(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& settings) {
    // Index 0 is the reading end and 1 the writing end: the browser gets commands[0] and
    // replies[1], we keep the other two.
    int commands[2], replies[2];
    if (::pipe2(commands, O_CLOEXEC) != 0) return;
    if (::pipe2(replies, O_CLOEXEC) != 0) {
        ::close(commands[0]);
        ::close(commands[1]);
        return;
    }
    // Both pointer arrays are built before the fork, as allocating memory in the child is not
    // async-signal-safe. They borrow the callers' strings.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& setting : settings) envp.push_back(const_cast<char*>(setting.c_str()));
    for (char** variable = environ; *variable; ++variable) {
        bool replaced = false;
        for (const std::string& setting : settings) {
            // The compared length includes the '=', so a setting for LANG= does not replace
            // LANGUAGE=.
            const std::size_t nameEnd = setting.find('=') + 1;
            if (std::strncmp(*variable, setting.c_str(), nameEnd) == 0) replaced = true;
        }
        if (!replaced) envp.push_back(*variable);
    }
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    // The browser's console chatter (dbus, ALSA, GPU) is for developers only.
    const bool quiet = !launchSettings().developerMode;

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::setpgid(0, 0);
        // A shell that dies, however it dies, takes the browser with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl() took effect, no death signal would come; the changed
        // parent id shows this.
        if (::getppid() != parent) ::_exit(127);
        // Move the pipe ends clear of 3 and 4 before putting them there.
        int in = ::fcntl(commands[0], F_DUPFD, 10);
        // F_DUPFD picks a free descriptor from 10 up. Without it, a reply end that happened to be
        // 3 would be overwritten by the first dup2().
        int out = ::fcntl(replies[1], F_DUPFD, 10);
        if (in < 0 || out < 0 || ::dup2(in, 3) < 0 || ::dup2(out, 4) < 0) ::_exit(127);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) ::dup2(devnull, 0);
        if (devnull >= 0 && quiet) {
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        // The signal mask survives exec, so it is emptied to keep signals blocked in the shell
        // from staying blocked in the browser.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(commands[0]);
    ::close(replies[1]);
    // The child's ends are closed by now; if we kept the writing end of replies, end of stream
    // would never show.
    if (pid < 0) {
        ::close(commands[1]);
        ::close(replies[0]);
        return;
    }
    // A failed exec still counts as started: valid() is true, and the child ends with code 127.
    pid_ = pid;
    ++runningCount;
    writeFd_ = commands[1];
    readFd_ = replies[0];
    ::fcntl(readFd_, F_SETFL, O_NONBLOCK);
    ::fcntl(writeFd_, F_SETFL, O_NONBLOCK);
}

BrowserProcess::~BrowserProcess() {
    closePipe();
    // A process already reaped is left alone; otherwise the wait after the kill is bounded at two
    // seconds.
    if (pid_ > 0 && !exit_.exited) {
        kill();
        waitForExit(2000);
    }
}

bool BrowserProcess::write(const std::vector<unsigned char>& bytes) {
    if (writeFd_ < 0) return false;
    std::size_t done = 0;
    std::uint64_t lastProgress = nowMs();
    // The pipe may take only part of the bytes, so the loop goes on from done. The five-second
    // limit runs from the last progress, not from the start, so a long message may take longer in
    // all.
    while (done < bytes.size()) {
        const ssize_t n = ::write(writeFd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            lastProgress = nowMs();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // The browser reads on a thread of its own; one that stops reading
            // for seconds is hung, and the shell must not hang with it.
            if (nowMs() - lastProgress > 5000) return false;
            // The short poll lets the time limit be checked again about every 100 ms.
            pollfd waitFor {writeFd_, POLLOUT, 0};
            ::poll(&waitFor, 1, 100);
            continue;
        }
        return false;
    }
    return true;
}

bool BrowserProcess::readAvailable(std::vector<unsigned char>& into) {
    if (readFd_ < 0) return false;
    unsigned char chunk[256 * 1024];
    for (;;) {
        const ssize_t n = ::read(readFd_, chunk, sizeof chunk);
        if (n > 0) {
            into.insert(into.end(), chunk, chunk + n);
            // A read shorter than the 262144-byte chunk has emptied the pipe for now; a full one
            // may have left more, so the loop reads again.
            if (static_cast<std::size_t>(n) < sizeof chunk) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        // End of stream or an error; bytes read earlier in this call stay in the buffer.
        return false;
    }
}

void BrowserProcess::closePipe() {
    if (writeFd_ >= 0) ::close(writeFd_);
    if (readFd_ >= 0) ::close(readFd_);
    // With -1 a second close does nothing, and write() and readAvailable() return false.
    writeFd_ = readFd_ = -1;
}

int runningBrowserProcesses() { return runningCount.load(); }

// The process is looked at before the deadline, so a timeout of 0 still checks once. A finished
// exit is returned from exit_ without asking again, since the system may reuse the process id.
ProcessExit BrowserProcess::waitForExit(unsigned timeoutMs) {
    if (pid_ <= 0 || exit_.exited) return exit_;
    const std::uint64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exit_.exited = true;
            --runningCount;
            exit_.signaled = WIFSIGNALED(status);
            // A browser ended by SIGKILL gives signaled with code 9; one that returns 0 gives code
            // 0 without signaled.
            exit_.code = exit_.signaled ? WTERMSIG(status) : WEXITSTATUS(status);
            // Helpers the browser started (renderers, zygote) go with it.
            ::kill(-pid_, SIGKILL);
            return exit_;
        }
        // The process cannot be waited for, for example because it was reaped elsewhere. It counts
        // as ended, with code left at 0.
        if (done < 0 && errno != EINTR) {
            exit_.exited = true;
            --runningCount;
            return exit_;
        }
        if (nowMs() >= deadline) return exit_;
        timespec pause {0, 5 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

void BrowserProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    // A child that has not yet reached setpgid() has no group of its own, so the process is
    // signalled directly too, but not once it is reaped.
    if (!exit_.exited) ::kill(pid_, SIGKILL);
}

} // namespace devtools

namespace devtools {

// Runs the program with its output on a pipe and picks the version from the text. Whatever ends
// the reading, the child is then killed and reaped, so none is left behind.
std::string browserVersionFromProgram(const std::string& program) {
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
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--version"), nullptr};
        ::execve(program.c_str(), argv, environ);
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return {};
    }
    std::string text;
    // The five seconds cover the whole reading: each poll gets only the time that is left.
    const std::uint64_t deadline = nowMs() + 5000;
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
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // "Chromium 156.0.8078.149 built on ...": the first word made of digits and dots.
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of(" \t\r\n", at);
        const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The dot is required so that a plain number is not taken for a version. Empty words from
        // repeated blanks are passed over.
        if (!word.empty() && word.find_first_not_of("0123456789.") == std::string::npos && word.find('.') != std::string::npos)
            return word;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

} // namespace devtools
