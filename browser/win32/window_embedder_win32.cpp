// The browser's window in the game window on Win32 (the calls themselves
// are in embed_window_win32.cpp). The browser's window belongs to another
// process; it is found among the windows of the browser and its helpers.
#include "browser/window_embedder.h"

#include <windows.h>

#include <map>

#include "browser/devtools/process/child_processes.h"
#include "browser/devtools/process/loop_access.h"
#include "browser/win32/embed_window_win32.h"

namespace {

HWND hwnd(std::uint64_t window) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

// The game windows whose focus is handed on: their own window procedure and
// the handler of the page embedded last.
struct FocusHandOff {
    WNDPROC original = nullptr;
    std::function<void()> handler;
};

std::map<HWND, FocusHandOff>& handOffs() {
    static std::map<HWND, FocusHandOff> all;
    return all;
}

LRESULT CALLBACK handOnFocus(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto found = handOffs().find(window);
    if (found == handOffs().end()) return ::DefWindowProcW(window, message, wParam, lParam);
    const WNDPROC original = found->second.original;
    const bool reached = message == WM_SETFOCUS || (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        handOffs().erase(found);
    } else if (reached && found->second.handler) {
        // After the activation has run its course, which sets the focus itself.
        devtools::loop::post([window] {
            auto current = handOffs().find(window);
            if (current == handOffs().end() || !current->second.handler) return;
            std::function<void()> handler = current->second.handler;
            handler();
        });
    }
    return ::CallWindowProcW(original, window, message, wParam, lParam);
}

class Win32WindowEmbedder : public WindowEmbedder {
public:
    bool available() override { return true; }
    std::uint64_t find(int pid) override {
        std::vector<std::uint32_t> ids = {static_cast<std::uint32_t>(pid)};
        for (const devtools::ChildProcess& child : devtools::descendantProcesses(pid))
            ids.push_back(static_cast<std::uint32_t>(child.pid));
        return win32embed::findBrowserWindow(ids);
    }
    bool isEmbedded(std::uint64_t window, NativeWindow parent) override {
        return win32embed::isChildOf(static_cast<NativeWindow>(window), parent);
    }
    void embed(std::uint64_t window, NativeWindow parent, Rect bounds) override {
        win32embed::embedInto(static_cast<NativeWindow>(window), parent);
        // Before the shell has set bounds the window fills the client area.
        if (bounds.right > bounds.left) win32embed::moveResize(static_cast<NativeWindow>(window), bounds);
    }
    bool hasBounds(std::uint64_t window, Rect bounds) override {
        RECT now = {};
        if (!::GetWindowRect(hwnd(window), &now)) return false;
        ::MapWindowPoints(nullptr, ::GetParent(hwnd(window)), reinterpret_cast<POINT*>(&now), 2);
        return now.left == bounds.left && now.top == bounds.top && now.right == bounds.right &&
               now.bottom == bounds.bottom;
    }
    bool isShown(std::uint64_t window) override {
        return (::GetWindowLongPtrW(hwnd(window), GWL_STYLE) & WS_VISIBLE) != 0;
    }
    void setBounds(std::uint64_t window, Rect bounds) override {
        win32embed::moveResize(static_cast<NativeWindow>(window), bounds);
    }
    void setVisible(std::uint64_t window, bool visible) override {
        win32embed::setVisible(static_cast<NativeWindow>(window), visible);
    }
    void focus(std::uint64_t window) override { win32embed::focus(static_cast<NativeWindow>(window)); }
    // The bridge script keeps the browser's shortcuts from the page; a window
    // of another process takes no key filter of ours.
    void keepShortcuts(std::uint64_t, bool) override {}
    void onFocusReaching(NativeWindow parent, std::function<void()> handler) override {
        const HWND window = reinterpret_cast<HWND>(parent);
        auto found = handOffs().find(window);
        if (found != handOffs().end()) {
            found->second.handler = std::move(handler);
            return;
        }
        if (!::IsWindow(window)) return;
        FocusHandOff& handOff = handOffs()[window];
        handOff.handler = std::move(handler);
        handOff.original = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&handOnFocus)));
    }
};

}  // namespace

std::unique_ptr<WindowEmbedder> makeWindowEmbedder() {
    return std::make_unique<Win32WindowEmbedder>();
}
