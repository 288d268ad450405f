// Crash line on Windows: the process's unhandled-exception filter.
#include "diagnostics/crash_filter.h"
#include "diagnostics/session_log.h"

#include <windows.h>

namespace {

LONG WINAPI crashFilter(EXCEPTION_POINTERS* information) {
    if (information && information->ExceptionRecord) {
        const EXCEPTION_RECORD& record = *information->ExceptionRecord;
        logFormat(u"[CRASH] native exception 0x%08X at %p", static_cast<std::uint32_t>(record.ExceptionCode),
                  static_cast<const void*>(record.ExceptionAddress));
    }
    // Passing the exception on lets the system's own crash handling still run after the line is
    // logged.
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// Both arguments are ignored: the answer is the Windows access violation code.
std::uint32_t exceptionCodeForSignal(int, int) {
    return 0xC0000005;
}

// Empty because crashFilter writes through logFormat and needs no file details stored beforehand.
void rememberCrashLogFile(std::intptr_t, std::uint64_t) {}
void forgetCrashLogFile() {}

void installCrashFilter() {
    ::SetUnhandledExceptionFilter(crashFilter);
}
