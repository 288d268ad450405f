// A browser that ends with 0 before it answers (as Chrome and Edge do when
// they hand over to a newer copy of themselves after an update) is started
// once more; one that keeps doing so fails the request.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "browser/browser_platform.h"
#include "unit/support/fake_browser_win32.h"

namespace {

const wchar_t* const kEdgeEntry = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";

class Win32BrowserRelaunch : public ::testing::Test {
protected:
    void SetUp() override {
        if (fakeBrowserPath().empty()) GTEST_SKIP() << "QUILLORA_FAKE_BROWSER names the fake browser";
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEdgeEntry, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            ::RegCloseKey(key);
            GTEST_SKIP() << "a browser is registered for the whole machine";
        }
        const std::u16string fake = fakeBrowserPath();
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kEdgeEntry, nullptr, REG_SZ, fake.c_str(),
                                    static_cast<DWORD>((fake.size() + 1) * sizeof(char16_t))),
                  ERROR_SUCCESS);
    }
    // The fake's note that this process has started it once (a process id
    // of an earlier run may have left one).
    static void forgetFirstStart() {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        ::DeleteFileW(
            (std::wstring(temp) + L"quillora-fake-started-" + std::to_wstring(::GetCurrentProcessId())).c_str());
    }
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kEdgeEntry);
        ::SetEnvironmentVariableW(L"QUILLORA_FAKE_BROWSER_ARGS", nullptr);
    }
};

TEST_F(Win32BrowserRelaunch, OneCleanExitBeforeTheFirstAnswerIsStartedAgainTwoAreNot) {
    struct Case {
        const wchar_t* fakeArguments;
        bool comesUp;
    } cases[] = {
        {L"--fake-mode=exit-once --fake-window=none", true},
        {L"--fake-mode=exit-at-once --fake-exit-code=0", false},
        {L"--fake-mode=exit-at-once --fake-exit-code=3", false},
    };
    for (const Case& c : cases) {
        const std::wstring arguments = c.fakeArguments;
        SCOPED_TRACE(std::string(arguments.begin(), arguments.end()));
        ::SetEnvironmentVariableW(L"QUILLORA_FAKE_BROWSER_ARGS", c.fakeArguments);
        forgetFirstStart();
        bool completed = false;
        EnvironmentRef environment;
        HResult result = kOk;
        ASSERT_EQ(createEnvironmentWithOptions(u"", u"", EnvironmentOptions {},
                                               [&](HResult got, EnvironmentRef made) {
                                                   completed = true;
                                                   result = got;
                                                   environment = std::move(made);
                                                   return kOk;
                                               }),
                  kOk);
        ASSERT_TRUE(pumpUntil([&] { return completed; }, 30000));
        EXPECT_EQ(environment != nullptr, c.comesUp) << std::hex << result;
        environment.reset();
        waitForBrowsersToEnd();
    }
}

}  // namespace
