// Which keys are kept from the browser: every Ctrl and Alt chord and the
// bare keys the browser acts on, but never the system's own switches; Alt+F4
// closes the game; a developer build keeps the developer-tools keys.
#include <gtest/gtest.h>

#include <windows.h>

#include "browser/win32/browser_shortcuts_win32.h"
#include "unit/support/fake_browser_win32.h"

namespace {

using win32keys::KeyAction;
using win32keys::KeyStroke;

// One stroke with the two answers expected for it: player when actionFor is told false, developer
// when it is told true.
struct Case {
    const char* name;
    KeyStroke key;
    KeyAction player, developer;
};

// KeyStroke is filled by position: key, Ctrl, Alt, Shift, Windows. The flags are plain true and
// false values, so a swapped pair would compile and test another chord.
KeyStroke ctrl(unsigned key, bool shift = false) {
    return {key, true, false, shift, false};
}
KeyStroke alt(unsigned key) {
    return {key, false, true, false, false};
}
KeyStroke bare(unsigned key, bool shift = false) {
    return {key, false, false, shift, false};
}

TEST(Win32BrowserShortcuts, KeysKeptFromTheBrowser) {
    constexpr KeyAction pass = KeyAction::Pass, drop = KeyAction::Drop, close = KeyAction::CloseGame;
    const Case cases[] = {
        {"WASD and arrows play", bare('W'), pass, pass},
        {"arrow", bare(VK_LEFT), pass, pass},
        {"space", bare(VK_SPACE), pass, pass},
        {"Esc pauses", bare(VK_ESCAPE), pass, pass},
        {"Ctrl alone", bare(VK_LCONTROL), pass, pass},
        {"Alt alone", bare(VK_MENU), pass, pass},
        {"Ctrl+W closes the tab", ctrl('W'), drop, drop},
        {"Ctrl+F4 closes the tab", ctrl(VK_F4), drop, drop},
        {"Ctrl+N opens a window", ctrl('N'), drop, drop},
        {"Ctrl+T opens a tab", ctrl('T'), drop, drop},
        {"Ctrl+Tab switches tabs", ctrl(VK_TAB), drop, drop},
        {"Ctrl+R reloads", ctrl('R'), drop, drop},
        {"Ctrl+P prints", ctrl('P'), drop, drop},
        {"Ctrl+Shift+W", ctrl('W', true), drop, drop},
        {"Alt+Left goes back", alt(VK_LEFT), drop, drop},
        {"Alt+D", alt('D'), drop, drop},
        {"Alt+F4 closes the game", alt(VK_F4), close, close},
        {"F3", bare(VK_F3), drop, drop},
        {"F5", bare(VK_F5), drop, drop},
        {"Shift+F5", bare(VK_F5, true), drop, drop},
        {"F6", bare(VK_F6), drop, drop},
        {"F7", bare(VK_F7), drop, drop},
        {"F10", bare(VK_F10), drop, drop},
        {"F11", bare(VK_F11), drop, drop},
        {"F12", bare(VK_F12), drop, pass},
        {"F1 and F2 are the game's", bare(VK_F1), pass, pass},
        {"browser back", bare(VK_BROWSER_BACK), drop, drop},
        {"browser refresh", bare(VK_BROWSER_REFRESH), drop, drop},
        {"browser home", bare(VK_BROWSER_HOME), drop, drop},
        {"Shift+Esc task manager", bare(VK_ESCAPE, true), drop, drop},
        {"Ctrl+Shift+I", ctrl('I', true), drop, pass},
        {"Ctrl+Shift+J", ctrl('J', true), drop, pass},
        {"Ctrl+Shift+C", ctrl('C', true), drop, pass},
        {"Ctrl+I", ctrl('I'), drop, drop},
        {"Alt+Tab", alt(VK_TAB), pass, pass},
        {"Alt+Esc", alt(VK_ESCAPE), pass, pass},
        {"Ctrl+Esc", ctrl(VK_ESCAPE), pass, pass},
        {"Ctrl+Shift+Esc", ctrl(VK_ESCAPE, true), pass, pass},
        {"Windows+D", {'D', false, false, false, true}, pass, pass},
    };
    for (const Case& c : cases) {
        // Puts the row's name into a failure message, which would otherwise show just the two
        // actions.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(win32keys::actionFor(c.key, false), c.player);
        EXPECT_EQ(win32keys::actionFor(c.key, true), c.developer);
    }
}

// Registering the class again on a later call fails harmlessly, since the first registration stays
// in force. With WS_POPUP the window parameter names an owner rather than a parent, so these are
// top-level windows that can come to the front themselves.
HWND makeWindow(const wchar_t* title, HWND owner = nullptr) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuilloraShortcutsTest";
    ::RegisterClassW(&windowClass);
    return ::CreateWindowExW(0, windowClass.lpszClassName, title, WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, owner, nullptr,
                             windowClass.hInstance, nullptr);
}

// Nothing is hooked while the player is in another program: the hook comes
// with the game window or the browser's (or a window they own) in front and
// goes when another window is.
TEST(Win32BrowserShortcuts, HookedOnlyWhileTheGameIsInFront) {
    // The game owns the browser window and the browser owns the pop-up; "elsewhere" has no owner.
    // The pop-up is not passed to keepShortcuts, so it can count as ours through its owner alone.
    const HWND elsewhere = makeWindow(L"another program");
    const HWND game = makeWindow(L"game");
    const HWND browser = makeWindow(L"browser", game);
    const HWND popup = makeWindow(L"pop-up", browser);
    ::SetForegroundWindow(elsewhere);
    // Waits until the switch has really happened; without it the hook could be judged against the
    // window that was in front before.
    ASSERT_TRUE(pumpUntil([&] { return ::GetForegroundWindow() == elsewhere; }));
    // Called with a foreign window in front, so asking to keep the shortcuts must not hook the
    // keyboard by itself.
    win32keys::keepShortcuts(reinterpret_cast<NativeWindow>(game), reinterpret_cast<NativeWindow>(browser), false);
    EXPECT_FALSE(win32keys::keyboardHooked());
    // "elsewhere" follows each of our windows, so hooking and unhooking are both seen for the
    // game, the browser and the pop-up: true, false, true, false, true, false.
    for (const HWND front : {game, elsewhere, browser, elsewhere, popup, elsewhere}) {
        ::SetForegroundWindow(front);
        ASSERT_TRUE(pumpUntil([&] { return ::GetForegroundWindow() == front; }));
        // Called directly, so the test does not depend on when a notice of the change would
        // arrive.
        win32keys::foregroundChanged();
        EXPECT_EQ(win32keys::keyboardHooked(), front != elsewhere) << (front == elsewhere ? "elsewhere" : "ours");
    }
    win32keys::stopKeepingShortcuts();
    EXPECT_FALSE(win32keys::keyboardHooked());
    // Owned windows go first. Destroying an owner destroys what it owns, and the handles left in
    // the list would then be stale.
    for (const HWND window : {popup, browser, game, elsewhere}) ::DestroyWindow(window);
}

}  // namespace
