// How the DevTools core hears of a Windows browser's end: exception codes,
// warnings among them, are crashes; plain exit codes are not; and a browser
// that runs on after its pipe ended is not waited for on the main thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "browser/devtools/process/win32/browser_process_win32.h"
#include "base/text.h"
#include "unit/support/fake_browser_win32.h"

namespace {

TEST(Win32BrowserExit, ExceptionCodesAreCrashesAndOtherCodesAreNot) {
    if (fakeBrowserPath().empty()) GTEST_SKIP() << "QUILLORA_FAKE_BROWSER names the fake browser";
    struct Case {
        std::uint32_t code;
        bool crashed;
        const char* description;
    } cases[] = {
        {0, false, "exit code 0"},
        {21, false, "exit code 21"},
        {0x7FFFFFFFu, false, "exit code 2147483647"},
        {0x80000003u, true, "ended by exception 0x80000003"},  // a breakpoint: a CHECK failure
        {0xBFFFFFFFu, true, "ended by exception 0xBFFFFFFF"},
        {0xC0000005u, true, "ended by exception 0xC0000005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        auto browser = devtools::WindowsBrowserProcess::start(
            toUtf8(fakeBrowserPath()),
            {"--fake-mode=exit-at-once", "--fake-window=none", "--fake-exit-code=" + std::to_string(c.code)});
        ASSERT_TRUE(browser);
        const devtools::ProcessExit exit = browser->waitForExit(15000);
        ASSERT_TRUE(exit.exited);
        EXPECT_EQ(static_cast<std::uint32_t>(exit.code), c.code);
        EXPECT_EQ(exit.signaled, c.crashed);
        EXPECT_FALSE(exit.terminated);
        EXPECT_EQ(exit.description, c.description);
    }
}

TEST(Win32BrowserExit, ABrowserStillRunningAfterItsPipeEndedIsNotWaitedForOnTheMainThread) {
    if (fakeBrowserPath().empty()) GTEST_SKIP();
    auto browser = devtools::WindowsBrowserProcess::start(toUtf8(fakeBrowserPath()),
                                                          {"--fake-mode=end-pipe-stay", "--fake-window=none"});
    ASSERT_TRUE(browser);
    auto reader = browser->makeReader();
    bool ended = false;
    reader->start([&](const unsigned char*, std::size_t, bool open) { ended = ended || !open; });
    // The reader thread waits a while for the exit before it tells the end.
    ASSERT_TRUE(pumpUntil([&] { return ended; }, 30000));
    const ULONGLONG before = ::GetTickCount64();
    EXPECT_FALSE(browser->waitForExit(2000).exited);
    EXPECT_LT(::GetTickCount64() - before, 200u) << "the main thread waited again";
    browser->kill();
    const devtools::ProcessExit exit = browser->waitForExit(5000);
    EXPECT_TRUE(exit.exited);
    EXPECT_TRUE(exit.terminated);
}

}  // namespace
