// Windows: the game files are RCDATA resources of the executable.
#include "content/embedded_package.h"
#include "base/com_stream_win32.h"

#include <windows.h>
#include <shlwapi.h>

StreamRef openResourceStream(int id) {
    if (resourceHiddenForTesting(id)) return nullptr;
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!resource) return nullptr;
    const DWORD size = ::SizeofResource(module, resource);
    HGLOBAL loaded = ::LoadResource(module, resource);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes) return nullptr;
    // The bytes stay mapped for the life of the program; the stream copies them.
    return adoptComStream(::SHCreateMemStream(static_cast<const BYTE*>(bytes), size));
}
