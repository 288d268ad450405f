// The browser's window let go of before the game window goes: an owner's
// destruction destroys the windows it owns, even another process's, and
// Chromium must not lose its window before it has closed itself.
#include "browser/win32/embed_window_win32.h"

#include <windows.h>

namespace win32embed {

void release(NativeWindow window) {
    const HWND handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
    if (!::IsWindow(handle)) return;
    ::ShowWindow(handle, SW_HIDE);
    // No owner any more (for a window taken in as an owned window), and no
    // parent (for one that was made a child).
    ::SetWindowLongPtrW(handle, GWLP_HWNDPARENT, 0);
    if (::GetWindowLongPtrW(handle, GWL_STYLE) & WS_CHILD) {
        ::SetParent(handle, nullptr);
        const LONG_PTR style = ::GetWindowLongPtrW(handle, GWL_STYLE);
        ::SetWindowLongPtrW(handle, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_CHILD)) | WS_POPUP);
    }
}

}  // namespace win32embed
