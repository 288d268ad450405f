// Windows: the game files are RCDATA resources of the executable, read
// through a COM memory stream whose IStream is handed on as it is.
#include "content/embedded_package.h"
#include "base/win32/com_stream_win32.h"

#include <windows.h>
#include <shlwapi.h>

StreamRef resourceStreamOver(std::span<const unsigned char> bytes) {
    // The bytes stay mapped for the life of the program; the stream copies them.
    return adoptComStream(::SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
}
