/*
 * Saves, redirects and puts back the four variables a Linux temporary folder may come from, along
 * with the last-resort folder that setLastTemporaryFolderForTesting replaces. The saved copy has
 * to be taken before either redirect, because restoring works from it alone.
 */
#include "unit/support/environment.h"

#include <cstdlib>

#include "base/os.h"

namespace {

std::optional<std::string> read(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void write(const char* name, const std::optional<std::string>& value) {
    // An empty optional removes the variable, while an empty string sets it to nothing; the two
    // states stay distinct through save and restore.
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

}  // namespace

TemporaryFolderVariable saveTemporaryFolderVariable() {
    return {read("TMPDIR"), read("XDG_RUNTIME_DIR"), read("XDG_CACHE_HOME"), read("HOME"), {}, {}};
}

void pointTemporaryFolderAt(const std::filesystem::path& folder) {
    ::setenv("TMPDIR", folder.string().c_str(), 1);
}

void pointTemporaryFolderChainAt(const std::filesystem::path& folder) {
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"})
        ::setenv(name, folder.string().c_str(), 1);
    setLastTemporaryFolderForTesting(folder.string());
}

void restoreTemporaryFolderVariable(const TemporaryFolderVariable& saved) {
    write("TMPDIR", saved.tmpdir);
    write("XDG_RUNTIME_DIR", saved.runtime);
    write("XDG_CACHE_HOME", saved.cache);
    write("HOME", saved.home);
    setLastTemporaryFolderForTesting({});
}
