// Crash line on Linux: handlers for the fatal signals, on an alternate stack,
// write "[CRASH] native exception 0x%08X at %p" with the entry prefix in one
// write() call. They take no lock and allocate nothing (the time of day comes
// from the realtime clock and an offset taken while the log opened), then the
// default action ends the process as it would have without them.
#include "diagnostics/crash_filter.h"
#include "diagnostics/session_log.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <ucontext.h>
#include <unistd.h>

namespace {

std::atomic<int> crashFd {-1};
std::atomic<std::uint64_t> crashStartTick {0};
std::atomic<long> utcOffsetSeconds {0};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

class Writer {
public:
    void put(char c) {
        if (used_ < sizeof buffer_) buffer_[used_++] = c;
    }
    void put(const char* s) {
        while (*s) put(*s++);
    }
    void number(std::uint64_t value, int width, char fill = '0') {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        for (int i = n; i < width; ++i) put(fill);
        while (n) put(digits[--n]);
    }
    void hex(std::uint64_t value, int digits) {
        static const char table[] = "0123456789ABCDEF";
        for (int i = digits - 1; i >= 0; --i) put(table[(value >> (i * 4)) & 0xF]);
    }
    const char* data() const { return buffer_; }
    std::size_t size() const { return used_; }

private:
    char buffer_[160];
    std::size_t used_ = 0;
};

std::uint64_t milliseconds(clockid_t clock) {
    timespec now {};
    ::clock_gettime(clock, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

void crashFilter(int signal, siginfo_t* info, void* context) {
    const int fd = crashFd.load();
    if (fd >= 0 && info) {
        std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
#if defined(__x86_64__)
        if (context)
            address = static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
        if (context) address = static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#endif
        const std::uint64_t local =
            milliseconds(CLOCK_REALTIME) + static_cast<std::uint64_t>(utcOffsetSeconds.load() * 1000);
        const std::uint64_t ofDay = local % 86400000u;
        const std::uint64_t elapsed = milliseconds(CLOCK_MONOTONIC) - crashStartTick.load();
        Writer line;
        line.put('[');
        line.number(ofDay / 3600000u, 2);
        line.put(':');
        line.number(ofDay / 60000u % 60u, 2);
        line.put(':');
        line.number(ofDay / 1000u % 60u, 2);
        line.put('.');
        line.number(ofDay % 1000u, 3);
        line.put(" +");
        line.number(elapsed / 1000u, 4, ' ');
        line.put('.');
        line.number(elapsed % 1000u, 3);
        line.put("s] [CRASH] native exception 0x");
        line.hex(exceptionCodeForSignal(signal, info->si_code), 8);
        line.put(" at ");
        line.hex(address, 16);
        line.put("\r\n");
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    }
    // The handler was installed with SA_RESETHAND: raising again once it
    // returns runs the default action, whatever raised the signal first.
    ::raise(signal);
}

}  // namespace

std::uint32_t exceptionCodeForSignal(int signal, int code) {
    switch (signal) {
    case SIGSEGV:
        return 0xC0000005;  // access violation
    case SIGBUS:
        return 0xC0000006;  // in-page error
    case SIGILL:
        return 0xC000001D;  // illegal instruction
    case SIGABRT:
        return 0x40000015;  // fatal application exit
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        default:
            return 0xC0000090;  // invalid floating-point operation
        }
    default:
        return 0xC0000005;
    }
}

void rememberCrashLogFile(std::intptr_t fileHandle, std::uint64_t startTick) {
    const time_t now = ::time(nullptr);
    std::tm parts {};
    ::localtime_r(&now, &parts);
    utcOffsetSeconds.store(parts.tm_gmtoff);
    crashStartTick.store(startTick);
    crashFd.store(static_cast<int>(fileHandle));
}

void forgetCrashLogFile() {
    crashFd.store(-1);
}

void installCrashFilter() {
    static char alternateStack[64 * 1024];
    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = crashFilter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
}
