// The browser's own shortcuts kept from it on Windows, as the X11 side
// grabs them: a low-level keyboard hook, installed only while the game
// window, the browser's window or a window they own is in front (nothing
// is hooked while the player is in another program), drops every chord with
// Ctrl or Alt, the function keys the browser acts on (F3, F5, F6, F7, F10,
// F11, F12), the browser keys and Shift+Esc. The system's own switches
// (Alt+Tab, Alt+Esc, Ctrl+Esc, Ctrl+Shift+Esc, the Windows key) pass, and
// Alt+F4 closes the game window whichever of the two is in front.
#pragma once

#include "base/geometry.h"

namespace win32keys {

struct KeyStroke {
    unsigned virtualKey = 0;
    bool ctrl = false, alt = false, shift = false, windows = false;
};

enum class KeyAction { Pass, Drop, CloseGame };

// With developerKeys, F12 and Ctrl+Shift+I/J/C (developer tools) pass.
KeyAction actionFor(const KeyStroke& key, bool developerKeys);

// Keeps the shortcuts from browser while game or browser is in front, for
// as long as game lives (a later call names the window embedded since).
void keepShortcuts(NativeWindow game, NativeWindow browser, bool developerKeys);
// Looks again at which window is in front (on the game window's activation).
void foregroundChanged();
// Removes the hooks (the game window is going).
void stopKeepingShortcuts();
// Whether the keyboard hook is installed now.
bool keyboardHooked();

}  // namespace win32keys
