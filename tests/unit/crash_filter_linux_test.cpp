/*
 * Crashes a child process on purpose and checks that the filter writes one log line and still lets
 * the signal end the process; a table then checks how signals map to exception codes.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <thread>

#include "diagnostics/crash_filter.h"
#include "diagnostics/session_log.h"
#include "unit/support/log_fixture.h"

namespace {

// An address the optimiser cannot prove null, so the fault is a real load
// and not a trap instruction.
volatile std::uintptr_t unmappedAddress = 16;

// Runs only inside the death-test child, so the test process itself never installs the filter
// here. The fault comes from a second thread, which shows that the filter covers more than the
// thread that installed it.
void crashOnAThread() {
    installCrashFilter();
    std::thread([] {
        const int value = *reinterpret_cast<volatile int*>(unmappedAddress);
        std::printf("%d\n", value);
    }).join();
}

using CrashFilter = LogTest;

TEST_F(CrashFilter, AccessViolationOnAThreadWritesOneCrashLine) {
    // The fast style forks without starting the program again, so the child inherits the log
    // opened here and its crash line lands in the file the parent reads.
    GTEST_FLAG_SET(death_test_style, "fast");
    openLogIn(LogPlace::TemporaryFolder);
    ASSERT_TRUE(logActive());
    logLine(u"before");
    EXPECT_EXIT(crashOnAThread(), ::testing::KilledBySignal(SIGSEGV), "");

    const std::string bytes = logBytes();
    const ParsedLog log = parseLog(bytes);
    EXPECT_TRUE(log.onlyCrLf);
    EXPECT_TRUE(log.endsWithCrLf);
    ASSERT_EQ(log.entries.size(), 2u) << bytes;
    EXPECT_EQ(log.entries[0].text, "before");
    EXPECT_TRUE(isEntryPrefix(log.entries[1].prefix)) << bytes;
    EXPECT_TRUE(
        std::regex_match(log.entries[1].text, std::regex("\\[CRASH\\] native exception 0xC0000005 at [0-9A-F]{16}")))
        << log.entries[1].text;
}

TEST_F(CrashFilter, WithoutAnOpenLogTheDefaultActionStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "fast");
    // With no log there is nowhere to write the line, but the signal must still kill the process
    // and not be swallowed.
    launchSettings().loggingEnabled = false;
    openLog();
    EXPECT_EXIT(crashOnAThread(), ::testing::KilledBySignal(SIGSEGV), "");
}

TEST(CrashCodes, FatalSignalsMapToTheWindowsExceptionCodes) {
    const struct {
        int signal, code;
        std::uint32_t exception;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0xC0000005}, {SIGSEGV, SEGV_ACCERR, 0xC0000005}, {SIGBUS, BUS_ADRERR, 0xC0000006},
        {SIGILL, ILL_ILLOPC, 0xC000001D},   {SIGABRT, 0, 0x40000015},           {SIGFPE, FPE_INTDIV, 0xC0000094},
        {SIGFPE, FPE_INTOVF, 0xC0000095},   {SIGFPE, FPE_FLTDIV, 0xC000008E},   {SIGFPE, FPE_FLTINV, 0xC0000090},
    };
    // The signal alone is not enough: SIGFPE gives four different results, chosen by its code.
    for (const auto& c : cases) EXPECT_EQ(exceptionCodeForSignal(c.signal, c.code), c.exception) << c.signal;
}

}  // namespace
