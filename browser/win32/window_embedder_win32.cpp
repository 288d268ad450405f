// The browser's window over the game window on Win32 (the calls themselves
// are in embed_window_win32.cpp). The browser's window belongs to another
// process; it is found among the windows of the browser and its helpers.
// Once the page's window is taken in it is kept for as long as it lives:
// the browser's later windows (tooltips, menus, drop-downs, bubbles, a new
// window) are never taken in its place, and a second browser window is
// closed, as on Linux.
#include "browser/window_embedder.h"

#include <windows.h>

#include <algorithm>
#include <map>

#include "browser/devtools/process/child_processes.h"
#include "browser/devtools/process/loop_access.h"
#include "browser/win32/browser_shortcuts_win32.h"
#include "browser/win32/embed_window_win32.h"

namespace {

HWND hwnd(std::uint64_t window) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

// What a game window does for the browser's window over it: its own window
// procedure, the handler of the page embedded last, and the window it hosts
// with that window's bounds (followed when the game window moves).
struct GameWindowHook {
    WNDPROC original = nullptr;
    std::function<void()> handler;
    HWND hosted = nullptr;
    Rect bounds;
};

std::map<HWND, GameWindowHook>& gameWindowHooks() {
    static std::map<HWND, GameWindowHook> all;
    return all;
}

LRESULT CALLBACK onGameWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto found = gameWindowHooks().find(window);
    if (found == gameWindowHooks().end()) return ::DefWindowProcW(window, message, wParam, lParam);
    const WNDPROC original = found->second.original;
    const bool reached = message == WM_SETFOCUS || (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        gameWindowHooks().erase(found);
        win32keys::stopKeepingShortcuts();
    } else if (message == WM_MOVE && found->second.hosted) {
        const NativeWindow hosted = reinterpret_cast<NativeWindow>(found->second.hosted);
        if (found->second.bounds.empty())
            win32embed::fitToOwner(hosted);
        else
            win32embed::place(hosted, found->second.bounds);
    } else if (reached && found->second.handler) {
        win32keys::foregroundChanged();
        // After the activation has run its course, which sets the focus itself.
        devtools::loop::post([window] {
            auto current = gameWindowHooks().find(window);
            if (current == gameWindowHooks().end() || !current->second.handler) return;
            std::function<void()> handler = current->second.handler;
            handler();
        });
    }
    return ::CallWindowProcW(original, window, message, wParam, lParam);
}

GameWindowHook* hookOf(HWND game) {
    auto found = gameWindowHooks().find(game);
    return found == gameWindowHooks().end() ? nullptr : &found->second;
}

class Win32WindowEmbedder : public WindowEmbedder {
public:
    bool available() override { return true; }
    std::uint64_t find(int pid) override {
        std::vector<std::uint32_t> ids = {static_cast<std::uint32_t>(pid)};
        for (const devtools::ChildProcess& child : devtools::descendantProcesses(pid))
            ids.push_back(static_cast<std::uint32_t>(child.pid));
        // The window taken in stays the page's while it lives; only then is
        // there a new one to look for.
        if (hosted_ && ::IsWindow(hwnd(hosted_)) && belongsTo(hosted_, ids)) {
            closeOthers(ids);
            return hosted_;
        }
        hosted_ = 0;
        return win32embed::findPageWindow(ids);
    }
    bool isEmbedded(std::uint64_t window, NativeWindow parent) override {
        return win32embed::isHostedIn(static_cast<NativeWindow>(window), parent);
    }
    void embed(std::uint64_t window, NativeWindow parent, Rect bounds) override {
        if (!win32embed::hostIn(static_cast<NativeWindow>(window), parent)) return;
        hosted_ = window;
        bounds_ = bounds;
        // Before the shell has set bounds the window fills the client area.
        if (!bounds.empty()) win32embed::place(static_cast<NativeWindow>(window), bounds);
        if (GameWindowHook* hook = hookOf(reinterpret_cast<HWND>(parent))) {
            hook->hosted = hwnd(window);
            hook->bounds = bounds;
        }
    }
    bool hasBounds(std::uint64_t window, Rect bounds) override {
        return win32embed::isPlacedAt(static_cast<NativeWindow>(window), bounds);
    }
    bool isShown(std::uint64_t window) override {
        return (::GetWindowLongPtrW(hwnd(window), GWL_STYLE) & WS_VISIBLE) != 0;
    }
    void setBounds(std::uint64_t window, Rect bounds) override {
        win32embed::place(static_cast<NativeWindow>(window), bounds);
        if (window == hosted_) bounds_ = bounds;
        if (GameWindowHook* hook = hookOf(::GetWindow(hwnd(window), GW_OWNER))) hook->bounds = bounds;
    }
    void setVisible(std::uint64_t window, bool visible) override {
        win32embed::setVisible(static_cast<NativeWindow>(window), visible);
    }
    void focus(std::uint64_t window) override { win32embed::activate(static_cast<NativeWindow>(window)); }
    void keepShortcuts(std::uint64_t window, bool developerKeys) override {
        const HWND game = ::GetWindow(hwnd(window), GW_OWNER);
        if (game) win32keys::keepShortcuts(reinterpret_cast<NativeWindow>(game), window, developerKeys);
    }
    void release(std::uint64_t window) override { win32embed::release(static_cast<NativeWindow>(window)); }
    void onFocusReaching(NativeWindow parent, std::function<void()> handler) override {
        const HWND window = reinterpret_cast<HWND>(parent);
        GameWindowHook* hook = hookOf(window);
        if (!hook) {
            if (!::IsWindow(window)) return;
            hook = &gameWindowHooks()[window];
            hook->original = reinterpret_cast<WNDPROC>(
                ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&onGameWindowMessage)));
        }
        hook->handler = std::move(handler);
        if (hosted_ && ::GetWindow(hwnd(hosted_), GW_OWNER) == window) {
            hook->hosted = hwnd(hosted_);
            hook->bounds = bounds_;
        }
    }

private:
    // A new browser window takes the activation as it opens: the page's
    // window gets it back before the other one goes, so that Windows does
    // not hand it to whatever window comes next.
    void closeOthers(const std::vector<std::uint32_t>& ids) {
        const NativeWindow page = static_cast<NativeWindow>(hosted_);
        const std::vector<NativeWindow> others = win32embed::otherBrowserWindows(ids, page);
        if (others.empty()) return;
        const HWND front = ::GetForegroundWindow();
        bool othersInFront = false;
        for (const NativeWindow other : others)
            for (HWND window = front; window; window = ::GetWindow(window, GW_OWNER))
                if (window == reinterpret_cast<HWND>(other)) othersInFront = true;
        if (othersInFront) win32embed::activate(page);
        for (const NativeWindow other : others) win32embed::closeWindow(other);
    }

    static bool belongsTo(std::uint64_t window, const std::vector<std::uint32_t>& ids) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(hwnd(window), &pid);
        return std::find(ids.begin(), ids.end(), pid) != ids.end();
    }

    std::uint64_t hosted_ = 0;
    Rect bounds_;
};

}  // namespace

std::unique_ptr<WindowEmbedder> makeWindowEmbedder() {
    return std::make_unique<Win32WindowEmbedder>();
}
