/*
 * Finds an installed Chromium-family browser and reads its version from the file's resource,
 * without running it. The search asks the registry's App Paths first, then the usual install
 * folders, and takes the first path that is an existing file. The devtools functions at the end
 * wrap the two UTF-16 functions with conversions to and from UTF-8. Failures come back as empty
 * strings, not as errors.
 */
#include "browser/win32/installed_browser_win32.h"
#include "browser/devtools/process/browser_locator.h"

#include <windows.h>

#include "base/text.h"

#include <string>
#include <vector>

namespace {

// Works because wchar_t is 16 bits wide on Windows. The pointer borrows text's buffer, so text
// must outlive its use.
const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::u16string fromWide(const wchar_t* text) {
    return reinterpret_cast<const char16_t*>(text);
}

bool isFile(const std::u16string& path) {
    const DWORD attributes = ::GetFileAttributesW(wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The default value of an App Paths entry: the executable's path, sometimes
// quoted, sometimes with environment variables in it (expanded by the read).
std::u16string appPath(HKEY root, const wchar_t* executable) {
    std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    key += executable;
    wchar_t value[MAX_PATH * 2] = {};
    // One wchar_t is held back, so the zeroed buffer stays terminated. A value too long for the
    // rest fails the read and counts as no entry.
    DWORD bytes = sizeof value - sizeof(wchar_t);
    if (::RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS) return {};
    std::u16string path = fromWide(value);
    if (path.size() >= 2 && path.front() == u'"' && path.back() == u'"') path = path.substr(1, path.size() - 2);
    return path;
}

std::u16string environmentFolder(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    // Zero means unset or empty; when the buffer is too small the call returns the size it needs,
    // so a length of MAX_PATH or more means value holds no usable path.
    return length == 0 || length >= MAX_PATH ? std::u16string() : fromWide(value);
}

struct Browser {
    const wchar_t* executable;      // its App Paths name
    const char16_t* installFolder;  // below the roots, with the executable's name
};

// Order is preference: an Edge found anywhere wins over Chrome. The null executable skips the App
// Paths lookup, since chrome.exe there would name the entry already tried for Chrome.
constexpr Browser kBrowsers[] = {
    {L"msedge.exe", u"\\Microsoft\\Edge\\Application\\msedge.exe"},
    {L"chrome.exe", u"\\Google\\Chrome\\Application\\chrome.exe"},
    {nullptr, u"\\Chromium\\Application\\chrome.exe"},
};

}  // namespace

std::u16string findInstalledBrowser() {
    const wchar_t* roots[] = {L"ProgramFiles", L"ProgramFiles(x86)", L"LOCALAPPDATA"};
    for (const Browser& browser : kBrowsers) {
        std::vector<std::u16string> candidates;
        if (browser.executable) {
            candidates.push_back(appPath(HKEY_LOCAL_MACHINE, browser.executable));
            candidates.push_back(appPath(HKEY_CURRENT_USER, browser.executable));
        }
        for (const wchar_t* root : roots) {
            const std::u16string folder = environmentFolder(root);
            if (!folder.empty()) candidates.push_back(folder + browser.installFolder);
        }
        // Registry entries can outlive an uninstall, so each candidate is checked on disk.
        for (const std::u16string& candidate : candidates)
            if (!candidate.empty() && isFile(candidate)) return candidate;
    }
    return {};
}

std::u16string browserFileVersion(std::u16string_view path) {
    const std::u16string file(path);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(wide(file), &ignored);
    if (size == 0) return {};
    std::vector<unsigned char> data(size);
    if (!::GetFileVersionInfoW(wide(file), 0, size, data.data())) return {};
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // fixed points into data, which must stay alive while the fields are read.
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof *fixed || fixed->dwSignature != VS_FFI_SIGNATURE)
        return {};
    const std::string text =
        std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
        std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
    return std::u16string(text.begin(), text.end());
}

// The DevTools core's view of the locator: UTF-8 paths.
namespace devtools {

std::string locateBrowser() {
    return toUtf8(findInstalledBrowser());
}

// The version resource is read without starting anything.
bool versionQueryRunsTheBrowser() {
    return false;
}

std::string browserVersionOf(const std::string& program) {
    return toUtf8(browserFileVersion(fromUtf8(program)));
}

}  // namespace devtools
