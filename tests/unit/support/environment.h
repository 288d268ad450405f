// Process environment for tests: the variable that decides the platform's
// temporary folder (Linux TMPDIR, Windows TMP and TEMP).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct TemporaryFolderVariable {
    std::optional<std::string> tmpdir, runtime, cache, home;  // Linux
    std::optional<std::wstring> tmp, temp;                    // Windows
};

TemporaryFolderVariable saveTemporaryFolderVariable();
void pointTemporaryFolderAt(const std::filesystem::path& folder);
// Every place the temporary folder may be taken from (Linux: TMPDIR, the
// later places of the chain and its last one; Windows: TMP and TEMP).
void pointTemporaryFolderChainAt(const std::filesystem::path& folder);
void restoreTemporaryFolderVariable(const TemporaryFolderVariable& saved);
