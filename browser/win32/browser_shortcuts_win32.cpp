#include "browser/win32/browser_shortcuts_win32.h"

#include <windows.h>

#include <initializer_list>

namespace win32keys {

namespace {

struct Keeper {
    HWND game = nullptr;
    HWND browser = nullptr;
    bool developerKeys = false;
    HHOOK keyboard = nullptr;
    HWINEVENTHOOK foreground = nullptr;
    // The modifiers as the hook saw them go down and up: the system's key
    // state lags behind a low-level hook.
    bool ctrl = false, alt = false, shift = false, windows = false;
};

Keeper& keeper() {
    static Keeper state;
    return state;
}

bool isOneOf(unsigned key, std::initializer_list<unsigned> keys) {
    for (const unsigned candidate : keys)
        if (key == candidate) return true;
    return false;
}

// The game window, the browser's window, or a window either owns (the
// splash, the browser's menus and pop-ups).
bool oursInFront() {
    const Keeper& state = keeper();
    for (HWND window = ::GetForegroundWindow(); window; window = ::GetWindow(window, GW_OWNER))
        if (window == state.game || window == state.browser) return true;
    return false;
}

LRESULT CALLBACK onKey(int code, WPARAM message, LPARAM data) {
    Keeper& state = keeper();
    if (code != HC_ACTION) return ::CallNextHookEx(nullptr, code, message, data);
    const KBDLLHOOKSTRUCT& stroke = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const unsigned key = stroke.vkCode;
    if (isOneOf(key, {VK_CONTROL, VK_LCONTROL, VK_RCONTROL})) state.ctrl = down;
    if (isOneOf(key, {VK_MENU, VK_LMENU, VK_RMENU})) state.alt = down;
    if (isOneOf(key, {VK_SHIFT, VK_LSHIFT, VK_RSHIFT})) state.shift = down;
    if (isOneOf(key, {VK_LWIN, VK_RWIN})) state.windows = down;
    // A hook that outlived our time in front changes nothing.
    if (!oursInFront()) return ::CallNextHookEx(nullptr, code, message, data);
    const KeyStroke keyStroke {key, state.ctrl, state.alt || (stroke.flags & LLKHF_ALTDOWN) != 0, state.shift,
                               state.windows};
    switch (actionFor(keyStroke, state.developerKeys)) {
    case KeyAction::Pass:
        return ::CallNextHookEx(nullptr, code, message, data);
    case KeyAction::CloseGame:
        // The close command the game window answers itself (the browser's
        // window would only close the browser).
        if (down) ::PostMessageW(state.game, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 1;
    case KeyAction::Drop:
        return 1;
    }
    return ::CallNextHookEx(nullptr, code, message, data);
}

void CALLBACK onForeground(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
    foregroundChanged();
}

}  // namespace

KeyAction actionFor(const KeyStroke& key, bool developerKeys) {
    const unsigned k = key.virtualKey;
    if (key.windows || isOneOf(k, {VK_SHIFT, VK_LSHIFT, VK_RSHIFT, VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU,
                                   VK_LMENU, VK_RMENU, VK_LWIN, VK_RWIN}))
        return KeyAction::Pass;
    if (key.alt && !key.ctrl && k == VK_F4) return KeyAction::CloseGame;
    // The system's own switches stay the player's.
    if (key.alt && !key.ctrl && isOneOf(k, {VK_TAB, VK_ESCAPE})) return KeyAction::Pass;
    if (key.ctrl && !key.alt && k == VK_ESCAPE) return KeyAction::Pass;
    if (developerKeys) {
        if (!key.ctrl && !key.alt && !key.shift && k == VK_F12) return KeyAction::Pass;
        if (key.ctrl && key.shift && !key.alt && isOneOf(k, {'I', 'J', 'C'})) return KeyAction::Pass;
    }
    // Every Ctrl and Alt chord: the game uses none, and the browser has too
    // many (windows, tabs, closing, printing, saving, finding, zoom,
    // history) for a list to stay complete.
    if (key.ctrl || key.alt) return KeyAction::Drop;
    if (isOneOf(k, {VK_F3, VK_F5, VK_F6, VK_F7, VK_F10, VK_F11, VK_F12})) return KeyAction::Drop;
    if (k >= VK_BROWSER_BACK && k <= VK_BROWSER_HOME) return KeyAction::Drop;
    // Shift+Esc opens the browser's task manager.
    if (key.shift && k == VK_ESCAPE) return KeyAction::Drop;
    return KeyAction::Pass;
}

void keepShortcuts(NativeWindow game, NativeWindow browser, bool developerKeys) {
    Keeper& state = keeper();
    state.game = reinterpret_cast<HWND>(game);
    state.browser = reinterpret_cast<HWND>(browser);
    state.developerKeys = developerKeys;
    // Told of every change of the window in front, without a hook into any
    // other program (the calls come through our own message queue).
    if (!state.foreground)
        state.foreground = ::SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, onForeground, 0,
                                             0, WINEVENT_OUTOFCONTEXT);
    foregroundChanged();
}

void foregroundChanged() {
    Keeper& state = keeper();
    if (!state.game) return;
    const bool inFront = oursInFront();
    if (inFront && !state.keyboard) {
        state.ctrl = ::GetAsyncKeyState(VK_CONTROL) < 0;
        state.alt = ::GetAsyncKeyState(VK_MENU) < 0;
        state.shift = ::GetAsyncKeyState(VK_SHIFT) < 0;
        state.windows = ::GetAsyncKeyState(VK_LWIN) < 0 || ::GetAsyncKeyState(VK_RWIN) < 0;
        state.keyboard = ::SetWindowsHookExW(WH_KEYBOARD_LL, onKey, ::GetModuleHandleW(nullptr), 0);
    } else if (!inFront && state.keyboard) {
        ::UnhookWindowsHookEx(state.keyboard);
        state.keyboard = nullptr;
    }
}

void stopKeepingShortcuts() {
    Keeper& state = keeper();
    if (state.keyboard) ::UnhookWindowsHookEx(state.keyboard);
    if (state.foreground) ::UnhookWinEvent(state.foreground);
    state = Keeper {};
}

bool keyboardHooked() {
    return keeper().keyboard != nullptr;
}

}  // namespace win32keys
