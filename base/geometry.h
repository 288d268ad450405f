// The window system's basic shapes, shared by every folder: the native window
// handle and the one rectangle type.
#pragma once

#include <cstdint>

// The platform's native window handle: an X11 Window id or an HWND.
using NativeWindow = std::uintptr_t;

// A rectangle by its edges, in pixels; right and bottom lie just outside it.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The rectangle with the given top-left corner and size.
constexpr Rect rectAt(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}
