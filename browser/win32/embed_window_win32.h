// The browser's window inside the game window (Win32): the visible
// top-level Chrome_WidgetWin_1 window of the browser's processes, made a
// borderless child (WS_CHILD, SetParent) that fills the game window's
// client area.
#pragma once

#include <cstdint>
#include <vector>

#include "base/geometry.h"

namespace win32embed {

// The largest visible top-level Chrome_WidgetWin_1 window owned by one of
// the processes; 0 when there is none yet.
NativeWindow findBrowserWindow(const std::vector<std::uint32_t>& processIds);
// Turns window into a child of parent without frame or caption, placed over
// the parent's whole client area and shown. False when the window is gone.
bool embedInto(NativeWindow window, NativeWindow parent);
bool isChildOf(NativeWindow window, NativeWindow parent);
// Places it over its parent's whole client area (after the parent's size changed).
void fitToParent(NativeWindow window);
void moveResize(NativeWindow window, Rect bounds);
void setVisible(NativeWindow window, bool visible);
// Hands keyboard focus to it (when the game window is activated).
void focus(NativeWindow window);
// Hides it and makes it a top-level window again (release_window_win32.cpp).
void release(NativeWindow window);

}  // namespace win32embed
