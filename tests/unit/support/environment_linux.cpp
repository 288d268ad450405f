#include "unit/support/environment.h"

#include <cstdlib>

TemporaryFolderVariable saveTemporaryFolderVariable() {
    TemporaryFolderVariable saved;
    if (const char* value = std::getenv("TMPDIR")) saved.tmpdir = value;
    return saved;
}

void pointTemporaryFolderAt(const std::filesystem::path& folder) {
    ::setenv("TMPDIR", folder.string().c_str(), 1);
}

void restoreTemporaryFolderVariable(const TemporaryFolderVariable& saved) {
    if (saved.tmpdir)
        ::setenv("TMPDIR", saved.tmpdir->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}
