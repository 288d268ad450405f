// The browser's window over the game window (Win32). The page's own window
// stays a top-level window of the browser, made borderless and owned by the
// game window, and follows the game window's client area: Chromium counts
// its window as active only when Windows makes it the active window, which a
// cross-process child never is, so an owned window is what lets keys reach
// the page without a click (and lets each side keep its own DPI awareness).
#pragma once

#include <cstdint>
#include <vector>

#include "base/geometry.h"

namespace win32embed {

// The page's own browser window: the largest visible, unowned top-level
// Chrome_WidgetWin_1 window of the processes that is no tool window, no
// pop-up and not top-most (those are its tooltips, menus, drop-downs and
// bubbles); 0 while there is none.
NativeWindow findPageWindow(const std::vector<std::uint32_t>& processIds);
// The other windows of that shape (a second browser window, as a shortcut or
// a link opens), besides keep.
std::vector<NativeWindow> otherBrowserWindows(const std::vector<std::uint32_t>& processIds, NativeWindow keep);
// Asks a window of the browser to close, as its close button would.
void closeWindow(NativeWindow window);
// Makes window a borderless window owned by game over its whole client
// area, shown without taking the activation. False when the window is gone.
bool hostIn(NativeWindow window, NativeWindow game);
bool isHostedIn(NativeWindow window, NativeWindow game);
// Places it over bounds of its owner's client area (client coordinates).
void place(NativeWindow window, Rect bounds);
bool isPlacedAt(NativeWindow window, Rect bounds);
// Over its owner's whole client area (after the owner moved or changed size).
void fitToOwner(NativeWindow window);
void setVisible(NativeWindow window, bool visible);
// Makes it the active window, so the keyboard goes to it; not while a window
// of this process owned by the same game window (the splash) is shown.
void activate(NativeWindow window);
// Hides it and lets go of it: no owner, no parent (release_window_win32.cpp).
void release(NativeWindow window);

}  // namespace win32embed
