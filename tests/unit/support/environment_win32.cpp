/*
 * Saves, redirects and puts back TMP and TEMP for this process, keeping both in step so that the
 * result is the same whichever one is read.
 */
#include "unit/support/environment.h"

#include <windows.h>

namespace {

std::optional<std::wstring> read(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD n = ::GetEnvironmentVariableW(name, buffer, 32768);
    // A full buffer makes the call return the size it needs, not a length, so such a value is not
    // read. Zero comes back for an unset variable and for an empty one: both are saved as unset.
    if (n == 0 || n >= 32768) return std::nullopt;
    return std::wstring(buffer, n);
}

void write(const wchar_t* name, const std::optional<std::wstring>& value) {
    ::SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

}  // namespace

TemporaryFolderVariable saveTemporaryFolderVariable() {
    TemporaryFolderVariable saved;
    saved.tmp = read(L"TMP");
    saved.temp = read(L"TEMP");
    return saved;
}

// GetTempPathW reads TMP first, then TEMP.
void pointTemporaryFolderAt(const std::filesystem::path& folder) {
    write(L"TMP", folder.wstring());
    write(L"TEMP", folder.wstring());
}

void pointTemporaryFolderChainAt(const std::filesystem::path& folder) {
    pointTemporaryFolderAt(folder);
}

void restoreTemporaryFolderVariable(const TemporaryFolderVariable& saved) {
    write(L"TMP", saved.tmp);
    write(L"TEMP", saved.temp);
}
