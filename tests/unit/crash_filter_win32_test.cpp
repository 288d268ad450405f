// The crash line on Windows: the unhandled-exception filter writes one line
// and leaves the rest to the platform's default handling, in a process that
// really faults.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <regex>

#include "diagnostics/session_log.h"
#include "base/os.h"
#include "base/text.h"
#include "unit/support/log_fixture.h"

namespace {

// Checks the crash filter in two ways: by calling it directly with made-up exception records, and
// by starting this same test executable again so that a process really faults. The faulting run
// learns from this environment variable where to write the path of its log. The parent waits for
// it to end, reads that path, parses the log and expects exactly one crash line. Without the
// variable the faulting test skips itself, so asking for disabled tests by hand does not crash the
// run.
constexpr const char* kChildReportVariable = "QUILLORA_CRASH_CHILD_REPORT";

class Win32CrashFilter : public LogTest {};

// Windows has no call that reads the current filter, but setting one returns the one before it. So
// the filter is installed for a moment, taken out again as the return value, and the process goes
// on with the filter it had at the start.
LPTOP_LEVEL_EXCEPTION_FILTER installedCrashFilter() {
    const LPTOP_LEVEL_EXCEPTION_FILTER before = ::SetUnhandledExceptionFilter(nullptr);
    installCrashFilter();
    return ::SetUnhandledExceptionFilter(before);
}

TEST_F(Win32CrashFilter, WritesOneLineAndLetsTheDefaultHandlingGoOn) {
    openLogIn(LogPlace::TemporaryFolder);
    ASSERT_TRUE(logActive());
    const LPTOP_LEVEL_EXCEPTION_FILTER filter = installedCrashFilter();
    ASSERT_TRUE(filter);

    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    // The address has 12 hexadecimal digits and is expected in the log padded to 16, as
    // 00007FF6A1B2C3D4. The second record's 0x10 becomes 0000000000000010.
    record.ExceptionAddress = reinterpret_cast<void*>(0x7FF6A1B2C3D4);
    EXCEPTION_POINTERS pointers = {&record, nullptr};
    EXPECT_EQ(filter(&pointers), EXCEPTION_CONTINUE_SEARCH);
    record.ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO;
    record.ExceptionAddress = reinterpret_cast<void*>(0x10);
    EXPECT_EQ(filter(&pointers), EXCEPTION_CONTINUE_SEARCH);

    // Nothing to report: no line, same answer.
    EXCEPTION_POINTERS withoutRecord = {nullptr, nullptr};
    EXPECT_EQ(filter(&withoutRecord), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(filter(nullptr), EXCEPTION_CONTINUE_SEARCH);

    // Four calls but two entries: the list is compared whole, so a line from either call without a
    // record would fail here.
    EXPECT_EQ(entryTexts(), (std::vector<std::string> {
                                "[CRASH] native exception 0xC0000005 at 00007FF6A1B2C3D4",
                                "[CRASH] native exception 0xC0000094 at 0000000000000010",
                            }));
}

// Runs only as the child of the test below: opens a log, says where, and
// faults.
TEST(Win32CrashChild, DISABLED_FaultsWithTheFilterInstalled) {
    const char* report = std::getenv(kChildReportVariable);
    if (!report) GTEST_SKIP();
    // This test has no fixture, so it turns logging on itself, before it opens the log.
    launchSettings().loggingEnabled = true;
    openLog();
    const std::string path = toUtf8(logFilePath());
    // The path has to be written and the file closed before the fault, because no statement after
    // the fault runs.
    OutputFile out = OutputFile::createOrReplace(fromUtf8(report));
    out.write(path.data(), path.size());
    out.close();
    // The write below goes through a volatile pointer, which keeps the compiler from dropping it.
    installCrashFilter();
    *static_cast<volatile int*>(nullptr) = 1;
}

// Wine hands an unhandled exception to its debugger, which would wait on a
// crash dialog whenever there is a display; tell it not to show one.
void quietWineCrashes() {
    // Only Wine's ntdll exports this name; on Windows itself the function returns here and leaves
    // the registry alone.
    if (!::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) return;
    const DWORD no = 0;
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\WineDbg", L"ShowCrashDialog", REG_DWORD, &no, sizeof no);
}

TEST_F(Win32CrashFilter, AccessViolationInARealProcessLeavesTheLine) {
    quietWineCrashes();
    const std::u16string report = fromUtf8((temporary_ / "child-log-path.txt").string());
    // The path is quoted because it may hold spaces. With gtest_catch_exceptions at its default,
    // gtest would catch the access violation itself and the filter would not be called.
    std::u16string commandLine = u"\"" + executablePath() +
                                 u"\" --gtest_filter=Win32CrashChild.DISABLED_FaultsWithTheFilterInstalled"
                                 u" --gtest_also_run_disabled_tests --gtest_catch_exceptions=0";
    ::SetEnvironmentVariableW(L"QUILLORA_CRASH_CHILD_REPORT", reinterpret_cast<const wchar_t*>(report.c_str()));

    // Quiet: the child's and the crash handler's output go nowhere.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    // The handle must be inheritable, and CreateProcessW must be told to pass handles on, or the
    // child could not use it as its standard streams.
    HANDLE nowhere = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nowhere;
    PROCESS_INFORMATION child = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. The
    // child has its copy of the environment once this returns, and the variable can be removed
    // again.
    const BOOL started = ::CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(commandLine.data()), nullptr, nullptr,
                                          TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
    ::SetEnvironmentVariableW(L"QUILLORA_CRASH_CHILD_REPORT", nullptr);
    ::CloseHandle(nowhere);
    // Checked only after the variable and the handle are gone, so a failed start leaves neither
    // behind.
    ASSERT_TRUE(started);
    // A child that hangs for a minute is ended, and its handles are closed, before the assertion
    // on it can leave the test.
    const bool ended = ::WaitForSingleObject(child.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(child.hProcess, 1);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(child.hProcess, &exitCode);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    ASSERT_TRUE(ended) << "the faulting process did not end";
    EXPECT_NE(exitCode, 0u);

    const std::string logPath = readFileBytes(temporary_ / "child-log-path.txt");
    ASSERT_FALSE(logPath.empty()) << "the child never opened its log";
    const ParsedLog log = parseLog(readFileBytes(pathOf(fromUtf8(logPath))));
    // With an error code the removal does not throw, and it comes before the checks so that a
    // failed one does not leave the log behind.
    std::error_code error;
    fs::remove(pathOf(fromUtf8(logPath)), error);
    ASSERT_EQ(log.entries.size(), 1u);
    // The faulting instruction's address differs between builds and runs, so any 16 upper-case
    // digits will do.
    EXPECT_TRUE(
        std::regex_match(log.entries[0].text, std::regex(R"(\[CRASH\] native exception 0xC0000005 at [0-9A-F]{16})")))
        << log.entries[0].text;
}

}  // namespace
