/*
 * Finds the browser's page window among the top-level windows of given processes, turns it into a
 * borderless pop-up owned by the game window, and keeps it over the game's client area. No state
 * is held here: placing, checking and activating read the owner back from the window itself, so
 * hostIn has to come before them. Where this process shows another window owned by the game, the
 * page is put below it and is not activated.
 */
#include "browser/win32/embed_window_win32.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace win32embed {

namespace {

HWND hwnd(NativeWindow window) {
    return reinterpret_cast<HWND>(window);
}

NativeWindow native(HWND window) {
    return reinterpret_cast<NativeWindow>(window);
}

// A browser window as opposed to its pop-ups: Chromium gives tooltips,
// menus and bubbles an owner, the tool-window style, the pop-up style or
// the top-most place; its browser windows have none of these.
bool isBrowserWindowShape(HWND window) {
    // This also passes over a page that hostIn has already taken, since it then has an owner and
    // the pop-up style.
    if (!::IsWindowVisible(window) || ::GetWindow(window, GW_OWNER)) return false;
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    // If the class name cannot be read, the buffer stays empty and the window does not match.
    if (std::wstring(className) != L"Chrome_WidgetWin_1") return false;
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR extended = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    return !(style & (WS_POPUP | WS_CHILD)) && !(extended & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
}

struct Search {
    // Borrowed from the caller, which is enough because EnumWindows finishes before browserWindows
    // returns.
    const std::vector<std::uint32_t>* processIds;
    std::vector<HWND> found;
};

BOOL CALLBACK considerWindow(HWND window, LPARAM parameter) {
    Search& search = *reinterpret_cast<Search*>(parameter);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (std::find(search.processIds->begin(), search.processIds->end(), pid) != search.processIds->end() &&
        isBrowserWindowShape(window))
        search.found.push_back(window);
    // Going on after a match collects every browser window, not just the first.
    return TRUE;
}

std::vector<HWND> browserWindows(const std::vector<std::uint32_t>& processIds) {
    Search search {&processIds, {}};
    ::EnumWindows(considerWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

long long areaOf(HWND window) {
    RECT bounds = {};
    ::GetWindowRect(window, &bounds);
    // Widened before multiplying, so the product is computed in 64 bits. A failed GetWindowRect
    // leaves an area of 0.
    return static_cast<long long>(bounds.right - bounds.left) * (bounds.bottom - bounds.top);
}

// The topmost shown window of this process that game owns besides window
// (the splash while it plays); null when there is none.
struct Cover {
    HWND game, window, found = nullptr;
};

BOOL CALLBACK considerCover(HWND candidate, LPARAM parameter) {
    Cover& cover = *reinterpret_cast<Cover*>(parameter);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(candidate, &pid);
    if (candidate != cover.window && pid == ::GetCurrentProcessId() && ::IsWindowVisible(candidate) &&
        ::GetWindow(candidate, GW_OWNER) == cover.game) {
        cover.found = candidate;
        // EnumWindows goes from the top of the Z order down, so the first match is the topmost and
        // the search can stop.
        return FALSE;
    }
    return TRUE;
}

HWND ownWindowOver(HWND game, HWND window) {
    Cover cover {game, window};
    ::EnumWindows(considerCover, reinterpret_cast<LPARAM>(&cover));
    return cover.found;
}

RECT screenBounds(HWND owner, Rect bounds) {
    // Only the corner is converted and the size is added to it: with the owner's client area at
    // (100, 50) on screen, bounds 0, 0, 800, 600 become 100, 50, 900, 650.
    POINT origin = {bounds.left, bounds.top};
    ::ClientToScreen(owner, &origin);
    return {origin.x, origin.y, origin.x + bounds.width(), origin.y + bounds.height()};
}

}  // namespace

NativeWindow findPageWindow(const std::vector<std::uint32_t>& processIds) {
    HWND best = nullptr;
    // The largest window wins, and of equal ones the upper; with no candidates the result is null.
    for (const HWND window : browserWindows(processIds))
        if (!best || areaOf(window) > areaOf(best)) best = window;
    return native(best);
}

std::vector<NativeWindow> otherBrowserWindows(const std::vector<std::uint32_t>& processIds, NativeWindow keep) {
    std::vector<NativeWindow> others;
    for (const HWND window : browserWindows(processIds))
        if (window != hwnd(keep)) others.push_back(native(window));
    return others;
}

// Posted rather than sent, so the caller does not wait for the browser, and the window may still
// be there on return.
void closeWindow(NativeWindow window) {
    ::PostMessageW(hwnd(window), WM_CLOSE, 0, 0);
}

bool hostIn(NativeWindow window, NativeWindow game) {
    const HWND page = hwnd(window);
    if (!::IsWindow(page)) return false;
    // Restored before the style bits for maximized and minimized are cleared below, so that the
    // window's real state and its style agree; this does not activate it.
    if (::IsZoomed(page) || ::IsIconic(page)) ::ShowWindow(page, SW_SHOWNOACTIVATE);
    LONG_PTR style = ::GetWindowLongPtrW(page, GWL_STYLE);
    // The child bit has to go because a child window has a parent instead of an owner.
    style &= ~static_cast<LONG_PTR>(WS_CHILD | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX |
                                    WS_MAXIMIZEBOX | WS_MINIMIZE | WS_MAXIMIZE);
    style |= WS_POPUP;
    ::SetWindowLongPtrW(page, GWL_STYLE, style);
    LONG_PTR extended = ::GetWindowLongPtrW(page, GWL_EXSTYLE);
    extended &= ~static_cast<LONG_PTR>(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME |
                                       WS_EX_STATICEDGE);
    ::SetWindowLongPtrW(page, GWL_EXSTYLE, extended);
    // Owned by the game window: always above it, no task-bar button of its
    // own, hidden and shown with it.
    ::SetWindowLongPtrW(page, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(hwnd(game)));
    // Needs the owner set just above. The frame-changed flag in place also makes the new styles
    // take effect.
    fitToOwner(window);
    ::ShowWindow(page, SW_SHOWNA);
    // The calls above are not checked one by one; the window's actual state decides the result.
    return isHostedIn(window, game);
}

bool isHostedIn(NativeWindow window, NativeWindow game) {
    const HWND page = hwnd(window);
    // The caption style is made of two bits, and either one left over counts as not hosted.
    return ::IsWindow(page) && ::GetWindow(page, GW_OWNER) == hwnd(game) &&
           !(::GetWindowLongPtrW(page, GWL_STYLE) & (WS_CHILD | WS_CAPTION));
}

void place(NativeWindow window, Rect bounds) {
    const HWND page = hwnd(window);
    const HWND owner = ::GetWindow(page, GW_OWNER);
    // An empty rectangle, such as the client area of a minimized game window, leaves the page
    // where it was.
    if (!owner || bounds.width() <= 0 || bounds.height() <= 0) return;
    const RECT target = screenBounds(owner, bounds);
    // Above the top-most game window, below the splash while it plays.
    const HWND cover = ownWindowOver(owner, page);
    ::SetWindowPos(page, cover ? cover : HWND_TOPMOST, target.left, target.top, target.right - target.left,
                   target.bottom - target.top, SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

bool isPlacedAt(NativeWindow window, Rect bounds) {
    const HWND page = hwnd(window);
    const HWND owner = ::GetWindow(page, GW_OWNER);
    RECT now = {};
    if (!owner || !::GetWindowRect(page, &now)) return false;
    const RECT target = screenBounds(owner, bounds);
    // Compares all four edges exactly, so a difference of one pixel counts as not placed.
    return now.left == target.left && now.top == target.top && now.right == target.right && now.bottom == target.bottom;
}

void fitToOwner(NativeWindow window) {
    // Without an owner the rectangle stays empty and place does nothing.
    RECT client = {};
    ::GetClientRect(::GetWindow(hwnd(window), GW_OWNER), &client);
    place(window, {client.left, client.top, client.right, client.bottom});
}

void setVisible(NativeWindow window, bool visible) {
    ::ShowWindow(hwnd(window), visible ? SW_SHOWNA : SW_HIDE);
}

void activate(NativeWindow window) {
    const HWND page = hwnd(window);
    // While another of our windows covers the page, taking the foreground would pull the keyboard
    // away from it.
    if (!::IsWindowVisible(page) || ownWindowOver(::GetWindow(page, GW_OWNER), page)) return;
    if (::GetForegroundWindow() != page) ::SetForegroundWindow(page);
}

}  // namespace win32embed
