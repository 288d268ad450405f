// Windows: the scripts are linked in; the game data are RCDATA resources of
// the executable, mapped for the life of the program.
#include "base/embedded_blob.h"

#include <windows.h>

std::span<const unsigned char> programBlob(BlobId id) {
    const std::span<const unsigned char> linked = linkedBlob(id);
    if (!linked.empty() || !isResourceBlob(id)) return linked;
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!resource) return {};
    const DWORD size = ::SizeofResource(module, resource);
    HGLOBAL loaded = ::LoadResource(module, resource);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes) return {};
    return {static_cast<const unsigned char*>(bytes), size};
}
