// Locating the installed browser: Edge before Chrome before Chromium, the
// App Paths entries before the install folders, entries that point nowhere
// passed over; the version read from the file's own version resource.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "browser/win32/installed_browser_win32.h"
#include "unit/support/fake_browser_win32.h"

namespace {

namespace fs = std::filesystem;

// Ends in a backslash, so an executable name appended to it gives the full key. SetUp reads that
// key under HKLM; entries are written and deleted under HKCU.
const wchar_t* const kAppPaths = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
// The order matters: saved_[i] belongs to kFolderVariables[i]. The names also serve as folder
// names under root_, so installing to L"ProgramFiles(x86)\\..." lands where that variable points.
const wchar_t* const kFolderVariables[] = {L"ProgramFiles", L"ProgramFiles(x86)", L"LOCALAPPDATA"};

// On success the call returns the length without the terminator, and for a buffer that is too
// small the size needed with it, so a result of MAX_PATH or more means value was not filled. 0
// covers an unset and an empty variable alike.
std::optional<std::wstring> readVariable(const wchar_t* name) {
    wchar_t value[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    return std::wstring(value, length);
}

// wchar_t is 16 bits on Windows, so copying unit by unit keeps the UTF-16 text as it is, surrogate
// pairs included.
std::u16string u16(const fs::path& path) {
    const std::wstring text = path.wstring();
    return std::u16string(text.begin(), text.end());
}

// Install folders in a scratch tree, App Paths entries in the test prefix's
// HKCU; both put back as they were afterwards.
class BrowserLocator : public ::testing::Test {
protected:
    void SetUp() override {
        if (fakeBrowserPath().empty()) GTEST_SKIP() << "QUILLORA_FAKE_BROWSER names an executable with a version";
        // The machine's own entries come first and cannot be set aside here.
        for (const wchar_t* executable : {L"msedge.exe", L"chrome.exe"}) {
            HKEY key = nullptr;
            if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kAppPaths) + executable).c_str(), 0, KEY_READ,
                                &key) == ERROR_SUCCESS) {
                ::RegCloseKey(key);
                GTEST_SKIP() << "a browser is registered for the whole machine";
            }
        }
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // The process id keeps test processes running side by side out of each other's tree. A
        // later process may get the same id again, hence the removal before use.
        root_ = fs::path(temp) / ("quillora-locator-" + std::to_string(::GetCurrentProcessId()));
        fs::remove_all(root_);
        for (const wchar_t* name : kFolderVariables) {
            // Must come before the variable is overwritten below; TearDown restores from this
            // value.
            saved_.push_back(readVariable(name));
            const fs::path folder = root_ / name;
            fs::create_directories(folder);
            ::SetEnvironmentVariableW(name, folder.c_str());
        }
        // An entry that does not exist is the normal case and passes. Access denied fails the
        // test, as a leftover entry could then still be found.
        for (const wchar_t* executable : {L"msedge.exe", L"chrome.exe"})
            ASSERT_NE(::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kAppPaths) + executable).c_str()),
                      ERROR_ACCESS_DENIED);
    }
    void TearDown() override {
        for (const wchar_t* executable : {L"msedge.exe", L"chrome.exe"})
            ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kAppPaths) + executable).c_str());
        // Bounded by saved_, not by the array: TearDown also runs after a skip, when nothing was
        // saved and nothing may be restored. A null value deletes the variable, which puts back
        // one that was unset.
        for (std::size_t i = 0; i < saved_.size(); ++i)
            ::SetEnvironmentVariableW(kFolderVariables[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        // With an error code the removal cannot throw out of TearDown, for instance when a file is
        // still in use.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // A copy of the fake browser at root/relative.
    fs::path install(const fs::path& relative) {
        const fs::path target = root_ / relative;
        fs::create_directories(target.parent_path());
        const std::u16string fake = fakeBrowserPath();
        fs::copy_file(fs::path(std::wstring(fake.begin(), fake.end())), target, fs::copy_options::overwrite_existing);
        return target;
    }
    // The null value name writes the key's default value, and the key is created if needed. The
    // size is in bytes and counts the terminator: the 8 characters of C:\\a.exe give (8 + 1) * 2 =
    // 18. A failed assertion here leaves this helper, not the calling test.
    void registerAppPath(const wchar_t* executable, const std::wstring& value, DWORD type = REG_SZ) {
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, (std::wstring(kAppPaths) + executable).c_str(), nullptr, type,
                                    value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    fs::path root_;
    std::vector<std::optional<std::wstring>> saved_;
};

TEST_F(BrowserLocator, NothingInstalledFindsNothing) {
    EXPECT_EQ(findInstalledBrowser(), u"");
}

TEST_F(BrowserLocator, EdgeComesBeforeChromeBeforeChromium) {
    // Installed from the least preferred to the most preferred, and nothing is removed in between,
    // so each new result has to win over all the browsers installed before it.
    const fs::path chromium = install(L"LOCALAPPDATA\\Chromium\\Application\\chrome.exe");
    EXPECT_EQ(findInstalledBrowser(), u16(chromium));
    const fs::path chrome = install(L"ProgramFiles(x86)\\Google\\Chrome\\Application\\chrome.exe");
    EXPECT_EQ(findInstalledBrowser(), u16(chrome));
    const fs::path edgeFolder = install(L"ProgramFiles\\Microsoft\\Edge\\Application\\msedge.exe");
    EXPECT_EQ(findInstalledBrowser(), u16(edgeFolder));
    // The registered Edge wins over the one in the usual folder.
    const fs::path edgeElsewhere = install(L"elsewhere\\msedge.exe");
    // Registered with quotes around the path, while the expected result has none: the lookup has
    // to strip them before it can find the file.
    registerAppPath(L"msedge.exe", L"\"" + edgeElsewhere.wstring() + L"\"");
    EXPECT_EQ(findInstalledBrowser(), u16(edgeElsewhere));
}

TEST_F(BrowserLocator, AppPathsEntriesThatPointNowhereArePassedOver) {
    // The folder "gone" is never created, so the entry is well formed but names no file. Edge must
    // then give way to Chrome.
    registerAppPath(L"msedge.exe", (root_ / L"gone\\msedge.exe").wstring());
    const fs::path chrome = install(L"somewhere\\chrome.exe");
    ::SetEnvironmentVariableW(L"QUILLORA_TEST_BROWSERS", (root_ / L"somewhere").c_str());
    // REG_EXPAND_SZ stores the variable's name, not its value. The entry leads to the file only if
    // the lookup expands it, and the variable must still be set at that moment.
    registerAppPath(L"chrome.exe", L"%QUILLORA_TEST_BROWSERS%\\chrome.exe", REG_EXPAND_SZ);
    EXPECT_EQ(findInstalledBrowser(), u16(chrome));
    ::SetEnvironmentVariableW(L"QUILLORA_TEST_BROWSERS", nullptr);
}

TEST_F(BrowserLocator, VersionComesFromTheFilesVersionResource) {
    const fs::path edge = install(L"ProgramFiles\\Microsoft\\Edge\\Application\\msedge.exe");
    // The number is the fake browser's own, carried over because install copies the whole file,
    // resources included.
    EXPECT_EQ(browserFileVersion(u16(edge)), u"149.0.1.2");
    const fs::path text = root_ / L"plain.exe";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // version is read.
    std::ofstream(text) << "no resources here";
    EXPECT_EQ(browserFileVersion(u16(text)), u"");
    EXPECT_EQ(browserFileVersion(u16(root_ / L"missing.exe")), u"");
}

}  // namespace
