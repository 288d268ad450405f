#include "browser/devtools/process/linux/browser_process_linux.h"
#include "browser/devtools/process/child_processes.h"

#include "browser/devtools/process/loop_access.h"
#include "browser/devtools/process/linux/pipe_reader_linux.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "base/launch_settings.h"

extern char** environ;

namespace devtools {

namespace {

// Started browser processes not yet seen to have ended; reapers on their
// own threads count them down.
std::atomic<int> runningCount {0};

std::uint64_t nowMs() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

}  // namespace

LinuxBrowserProcess::LinuxBrowserProcess(const std::string& program, const std::vector<std::string>& arguments,
                                         const std::vector<std::string>& settings) {
    int commands[2], replies[2];
    if (::pipe2(commands, O_CLOEXEC) != 0) return;
    if (::pipe2(replies, O_CLOEXEC) != 0) {
        ::close(commands[0]);
        ::close(commands[1]);
        return;
    }
    for (const std::string& argument : arguments)
        if (argument.rfind("--user-data-dir=", 0) == 0)
            crashHandlerMark_ = "--database=" + argument.substr(std::strlen("--user-data-dir=")) + "/config/";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& setting : settings) envp.push_back(const_cast<char*>(setting.c_str()));
    for (char** variable = environ; *variable; ++variable) {
        bool replaced = false;
        for (const std::string& setting : settings) {
            const std::size_t nameEnd = setting.find('=') + 1;
            if (std::strncmp(*variable, setting.c_str(), nameEnd) == 0) replaced = true;
        }
        if (!replaced) envp.push_back(*variable);
    }
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    // The browser's helpers (its zygotes above all) outlive it by a moment
    // when it ends first; as the shell's own orphans they are ours to reap,
    // so none is left once the shell has waited for them.
    static const bool reapsOrphans = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    (void)reapsOrphans;
    // The browser's console chatter (dbus, ALSA, GPU) is for developers only.
    const bool quiet = !launchSettings().developerMode;

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::setpgid(0, 0);
        // A shell that dies, however it dies, takes the browser with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        // Move the pipe ends clear of 3 and 4 before putting them there.
        int in = ::fcntl(commands[0], F_DUPFD, 10);
        int out = ::fcntl(replies[1], F_DUPFD, 10);
        if (in < 0 || out < 0 || ::dup2(in, 3) < 0 || ::dup2(out, 4) < 0) ::_exit(127);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) ::dup2(devnull, 0);
        if (devnull >= 0 && quiet) {
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(commands[0]);
    ::close(replies[1]);
    if (pid < 0) {
        ::close(commands[1]);
        ::close(replies[0]);
        return;
    }
    pid_ = pid;
    ++runningCount;
    writeFd_ = commands[1];
    readFd_ = replies[0];
    ::fcntl(readFd_, F_SETFL, O_NONBLOCK);
    ::fcntl(writeFd_, F_SETFL, O_NONBLOCK);
    // Room for big messages in fewer turns of the loop (the system's cap applies).
    ::fcntl(writeFd_, F_SETPIPE_SZ, 1 << 20);
    ::fcntl(readFd_, F_SETPIPE_SZ, 1 << 20);
}

LinuxBrowserProcess::~LinuxBrowserProcess() {
    closePipe();
    if (pid_ > 0 && !exit_.exited) {
        kill();
        waitForExit(2000);
    }
}

bool LinuxBrowserProcess::write(std::vector<unsigned char> bytes) {
    if (writeFd_ < 0) return false;
    if (bytes.empty()) return true;
    pendingBytes_ += bytes.size();
    outgoing_.push_back({std::move(bytes), {}, 0});
    return flush();
}

bool LinuxBrowserProcess::write(std::vector<std::vector<unsigned char>> parts) {
    if (writeFd_ < 0) return false;
    for (std::vector<unsigned char>& part : parts) {
        if (part.empty()) continue;
        pendingBytes_ += part.size();
        outgoing_.push_back({std::move(part), {}, 0});
    }
    return flush();
}

bool LinuxBrowserProcess::write(std::vector<unsigned char> head, StreamedBody body, std::vector<unsigned char> tail) {
    if (writeFd_ < 0) return false;
    pendingBytes_ += head.size() + body.size + tail.size();
    outgoing_.push_back({std::move(head), {}, 0});
    const std::uint64_t size = body.size;
    if (size > 0) outgoing_.push_back({{}, std::move(body), size});
    outgoing_.push_back({std::move(tail), {}, 0});
    return flush();
}

void LinuxBrowserProcess::refill(Outgoing& piece) {
    constexpr std::uint64_t kSliceBytes = 1u << 20;
    const std::size_t slice = static_cast<std::size_t>(piece.bodyLeft < kSliceBytes ? piece.bodyLeft : kSliceBytes);
    piece.bytes.resize(slice);
    std::size_t got = 0;
    while (got < slice) {
        const std::size_t n = piece.body.read(piece.bytes.data() + got, slice - got);
        if (n == 0) break;
        got += n;
    }
    std::fill(piece.bytes.begin() + static_cast<std::ptrdiff_t>(got), piece.bytes.end(), 0);
    piece.bodyLeft -= slice;
}

// What the pipe does not take at once goes out as it becomes writable, so a
// browser that stops reading never stops the loop, and no message is ever
// cut short. A streamed body is read one slice a turn of the loop, as the
// pipe takes it: only that slice is held.
bool LinuxBrowserProcess::flush() {
    if (writeFd_ < 0) return false;
    bool sliceRead = false;
    while (!outgoing_.empty()) {
        Outgoing& piece = outgoing_.front();
        if (writtenOfFirst_ == piece.bytes.size()) {
            writtenOfFirst_ = 0;
            if (piece.bodyLeft == 0) {
                outgoing_.pop_front();
                continue;
            }
            if (sliceRead) {
                piece.bytes.clear();
                watchWrites();  // the next slice on the next turn
                return true;
            }
            refill(piece);
            sliceRead = true;
        }
        const std::vector<unsigned char>& first = piece.bytes;
        const ssize_t n = ::write(writeFd_, first.data() + writtenOfFirst_, first.size() - writtenOfFirst_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            watchWrites();  // the rest when the pipe is writable again
            return true;
        }
        if (n <= 0) {  // EPIPE: the browser has gone (the read side reports it)
            leaveLoop();
            return false;
        }
        writtenOfFirst_ += static_cast<std::size_t>(n);
        pendingBytes_ -= static_cast<std::size_t>(n);
    }
    if (watchingWrites_) {  // all written: nothing to wait for
        watchingWrites_ = false;
        loop::unwatch(writeFd_);
    }
    return true;
}

void LinuxBrowserProcess::watchWrites() {
    if (watchingWrites_ || !inLoop_) return;
    watchingWrites_ = true;
    loop::watchWritable(writeFd_, [this] { flush(); });
}

void LinuxBrowserProcess::leaveLoop() {
    inLoop_ = false;
    if (!watchingWrites_) return;
    watchingWrites_ = false;
    loop::unwatch(writeFd_);
}

bool LinuxBrowserProcess::drain(unsigned timeoutMs) {
    const std::uint64_t deadline = nowMs() + timeoutMs;
    while (pendingBytes_ > 0) {
        if (!flush()) return false;
        if (pendingBytes_ == 0) break;
        const std::uint64_t now = nowMs();
        if (now >= deadline) return false;
        pollfd waitFor {writeFd_, POLLOUT, 0};
        ::poll(&waitFor, 1, static_cast<int>(deadline - now));
    }
    return true;
}

bool LinuxBrowserProcess::readAvailable(std::vector<unsigned char>& into) {
    return readPipe(readFd_, into);
}

void LinuxBrowserProcess::closePipe() {
    leaveLoop();
    if (writeFd_ >= 0) ::close(writeFd_);
    if (readFd_ >= 0) ::close(readFd_);
    writeFd_ = readFd_ = -1;
}

int runningBrowserProcesses() {
    return runningCount.load();
}

ProcessExit LinuxBrowserProcess::waitForExit(unsigned timeoutMs) {
    if (pid_ <= 0 || exit_.exited) return exit_;
    const std::uint64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exit_.exited = true;
            --runningCount;
            exit_.signaled = WIFSIGNALED(status);
            exit_.code = exit_.signaled ? WTERMSIG(status) : WEXITSTATUS(status);
            exit_.terminated = exit_.signaled && (exit_.code == SIGKILL || exit_.code == SIGTERM);
            exit_.reportedCode = exit_.signaled ? 128 + exit_.code : exit_.code;
            exit_.description = exit_.signaled ? "ended by signal " + std::to_string(exit_.code)
                                               : "exit status " + std::to_string(exit_.code);
            // Helpers the browser started (renderers, zygote) go with it,
            // and so does its crash handler, which left the group.
            ::kill(-pid_, SIGKILL);
            endProcessesNaming(crashHandlerMark_);
            reapGroup();
            return exit_;
        }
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

// Waits (bounded) until every process of the browser's group has ended and
// been reaped: killed helpers that became ours when the browser ended.
void LinuxBrowserProcess::reapGroup() {
    constexpr unsigned kGroupWaitMs = 2000;
    const std::uint64_t deadline = nowMs() + kGroupWaitMs;
    for (;;) {
        const pid_t done = ::waitpid(-pid_, nullptr, WNOHANG);
        if (done > 0) continue;
        if (done < 0 && errno == EINTR) continue;
        // No child of that group is left: any other member is not ours, and
        // ends by the kill alone.
        if (done < 0 || nowMs() >= deadline) return;
        ::kill(-pid_, SIGKILL);
        timespec pause {0, 2 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

void LinuxBrowserProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    if (!exit_.exited) ::kill(pid_, SIGKILL);
}

}  // namespace devtools
