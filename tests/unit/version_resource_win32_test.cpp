// What Windows reads of Quillora.exe without running it: the version
// resource (as the report's own version reader reads a browser's) and the
// operating systems its manifest names. The test program carries the
// program's resources.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/os.h"
#include "browser/win32/installed_browser_win32.h"

namespace {

// A text of the version resource's English string table; empty when missing.
std::u16string versionText(const std::u16string& file, const wchar_t* name) {
    DWORD ignored = 0;
    const wchar_t* path = reinterpret_cast<const wchar_t*>(file.c_str());
    const DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return {};
    std::vector<unsigned char> data(size);
    if (!::GetFileVersionInfoW(path, 0, size, data.data())) return {};
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!::VerQueryValueW(data.data(), key.c_str(), &value, &length) || !value || length == 0) return {};
    return reinterpret_cast<const char16_t*>(value);
}

std::u16string u16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

TEST(Win32VersionResource, FileAndProductVersionComeFromTheProjectsVersion) {
    const std::u16string self = executablePath();
    const std::u16string version = u16(QUILLORA_PROJECT_VERSION);
    EXPECT_EQ(browserFileVersion(self), version + u".0");
    EXPECT_EQ(versionText(self, L"FileVersion"), version + u".0");
    EXPECT_EQ(versionText(self, L"ProductVersion"), version);
    EXPECT_EQ(versionText(self, L"ProductName"), u"Quillora");
    EXPECT_FALSE(versionText(self, L"FileDescription").empty());
    EXPECT_EQ(versionText(self, L"OriginalFilename"), u"Quillora.exe");
}

TEST(Win32VersionResource, ManifestNamesWindows10And11AsSupported) {
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_TRUE(found);
    const char* bytes = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    const std::string manifest(bytes, ::SizeofResource(module, found));
    EXPECT_NE(manifest.find("urn:schemas-microsoft-com:compatibility.v1"), std::string::npos);
    EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"), std::string::npos);
}

}  // namespace
