// The browser's native window inside the game window (X11): found by its
// _NET_WM_PID, taken from the window manager and made a borderless child.
#pragma once

#include <cstdint>

#include "base/geometry.h"

struct _XDisplay;

namespace x11embed {

// The browser's top-level window: the largest window anywhere under the root
// whose _NET_WM_PID is pid and that is not a 10 x 10 helper; 0 when there is
// none yet.
std::uint64_t findBrowserWindow(_XDisplay* display, int pid);
// Unmaps it (so a window manager lets go), reparents it under parent at
// (0, 0) with the given size and no border, and maps it again. It takes no
// drops from other programs.
void embedInto(_XDisplay* display, std::uint64_t window, NativeWindow parent, Rect bounds);
// Whether window is (still) a child of parent: a window manager that had
// already seen the window's first map request may take it back once.
bool isChildOf(_XDisplay* display, std::uint64_t window, NativeWindow parent);
// Whether window sits exactly at bounds inside its parent.
bool hasBounds(_XDisplay* display, std::uint64_t window, Rect bounds);
// Whether the window itself is mapped (whatever its ancestors are).
bool isMapped(_XDisplay* display, std::uint64_t window);
void moveResize(_XDisplay* display, std::uint64_t window, Rect bounds);
void setVisible(_XDisplay* display, std::uint64_t window, bool visible);
// Hands keyboard focus to the embedded window (when it is viewable).
void focus(_XDisplay* display, std::uint64_t window);
// Keeps the browser's own shortcuts from it: the shell takes (and drops)
// every key pressed with Control or Alt held and the bare keys the browser
// acts on (function keys, browser keys, Shift+Esc) before they reach it.
// With developerKeys the keys that open developer tools still reach it.
void grabBrowserShortcuts(_XDisplay* display, std::uint64_t window, bool developerKeys);
// Whether event is the game window gaining focus, so it can be passed on.
bool isFocusInOf(const void* event, NativeWindow window);

}  // namespace x11embed
