// The browser's window let go of before the game window goes: a parent's
// destruction destroys its children, even another process's, and Chromium
// must not lose its window before it has closed itself.
#include "browser/win32/embed_window_win32.h"

#include <windows.h>

namespace win32embed {

void release(NativeWindow window) {
    const HWND handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
    if (!::IsWindow(handle)) return;
    ::ShowWindow(handle, SW_HIDE);
    ::SetParent(handle, nullptr);
    // A top-level window is no child: its style says so again.
    const LONG_PTR style = ::GetWindowLongPtrW(handle, GWL_STYLE);
    ::SetWindowLongPtrW(handle, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_CHILD)) | WS_POPUP);
}

}  // namespace win32embed
