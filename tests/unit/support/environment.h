// Process environment for tests: the variable that decides the platform's
// temporary folder (Linux TMPDIR, Windows TMP and TEMP).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct TemporaryFolderVariable {
    std::optional<std::string> tmpdir;      // Linux
    std::optional<std::wstring> tmp, temp;  // Windows
};

TemporaryFolderVariable saveTemporaryFolderVariable();
void pointTemporaryFolderAt(const std::filesystem::path& folder);
void restoreTemporaryFolderVariable(const TemporaryFolderVariable& saved);
