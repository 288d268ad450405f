#include "browser/win32/embed_window_win32.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace win32embed {

namespace {

HWND hwnd(NativeWindow window) {
    return reinterpret_cast<HWND>(window);
}

struct Search {
    const std::vector<std::uint32_t>* processIds;
    HWND best = nullptr;
    long long bestArea = 0;
};

BOOL CALLBACK considerWindow(HWND window, LPARAM parameter) {
    Search& search = *reinterpret_cast<Search*>(parameter);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (std::find(search.processIds->begin(), search.processIds->end(), pid) == search.processIds->end()) return TRUE;
    if (!::IsWindowVisible(window)) return TRUE;
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    if (std::wstring(className) != L"Chrome_WidgetWin_1") return TRUE;
    // The browser keeps small helper windows of the same class; the largest
    // visible one is the browser's own.
    RECT bounds = {};
    ::GetWindowRect(window, &bounds);
    const long long area = static_cast<long long>(bounds.right - bounds.left) * (bounds.bottom - bounds.top);
    if (area > search.bestArea) {
        search.best = window;
        search.bestArea = area;
    }
    return TRUE;
}

}  // namespace

NativeWindow findBrowserWindow(const std::vector<std::uint32_t>& processIds) {
    Search search {&processIds};
    ::EnumWindows(considerWindow, reinterpret_cast<LPARAM>(&search));
    return reinterpret_cast<NativeWindow>(search.best);
}

bool embedInto(NativeWindow window, NativeWindow parent) {
    const HWND child = hwnd(window);
    if (!::IsWindow(child)) return false;
    // WS_CHILD before SetParent, and no frame of any kind.
    LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
    style &= ~static_cast<LONG_PTR>(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX |
                                    WS_MAXIMIZEBOX | WS_MINIMIZE | WS_MAXIMIZE);
    style |= WS_CHILD | WS_CLIPSIBLINGS;
    ::SetWindowLongPtrW(child, GWL_STYLE, style);
    LONG_PTR extended = ::GetWindowLongPtrW(child, GWL_EXSTYLE);
    extended &= ~static_cast<LONG_PTR>(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME |
                                       WS_EX_STATICEDGE | WS_EX_TOPMOST);
    ::SetWindowLongPtrW(child, GWL_EXSTYLE, extended);
    ::SetParent(child, hwnd(parent));
    fitToParent(window);
    ::ShowWindow(child, SW_SHOWNA);
    return isChildOf(window, parent);
}

bool isChildOf(NativeWindow window, NativeWindow parent) {
    const HWND child = hwnd(window);
    return ::IsWindow(child) && ::GetParent(child) == hwnd(parent) &&
           (::GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD);
}

void fitToParent(NativeWindow window) {
    RECT client = {};
    ::GetClientRect(::GetParent(hwnd(window)), &client);
    moveResize(window, {client.left, client.top, client.right, client.bottom});
}

void moveResize(NativeWindow window, Rect bounds) {
    ::SetWindowPos(hwnd(window), nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
                   bounds.bottom - bounds.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void setVisible(NativeWindow window, bool visible) {
    ::ShowWindow(hwnd(window), visible ? SW_SHOWNA : SW_HIDE);
}

void focus(NativeWindow window) {
    // A child of ours shares our input queue once it is reparented.
    ::SetFocus(hwnd(window));
}

}  // namespace win32embed
