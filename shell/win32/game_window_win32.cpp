// The game window's procedure: Win32 messages in, the portable handling of
// game_window_messages.h, and the few window calls it asks for.
#include "browser/game_window.h"
#include "shell/win32/win32_windows.h"

#include "browser/browser_state.h"
#include "shell/game_window_messages.h"

namespace {

class Win32GameWindow : public GameWindowOperations {
public:
    explicit Win32GameWindow(HWND window) : window_(window) {}
    Rect clientBounds() override { return gameWindowClientBounds(reinterpret_cast<NativeWindow>(window_)); }
    void setArrowCursor() override { ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW)); }
    Rect primaryScreen() override { return {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}; }
    void placeTopMost(Rect placement) override {
        ::SetWindowPos(window_, HWND_TOPMOST, placement.left, placement.top, placement.width(), placement.height(),
                       SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    }
    void unregisterHotKey() override { ::UnregisterHotKey(window_, kWindowedHotKeyId); }
    void postQuit() override { ::PostQuitMessage(0); }

private:
    HWND window_;
};

}  // namespace

LRESULT CALLBACK gameWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32GameWindow operations(window);
    switch (message) {
    case WM_SIZE:
        // Minimised, the page is hidden (its bounds stay); restored, shown
        // and sized again.
        if (wParam == SIZE_MINIMIZED) return handleGameWindowMessage(operations, GameWindowMessage::Hidden);
        handleGameWindowMessage(operations, GameWindowMessage::Shown);
        return handleGameWindowMessage(operations, GameWindowMessage::Size);
    case WM_SHOWWINDOW:
        handleGameWindowMessage(operations, wParam ? GameWindowMessage::Shown : GameWindowMessage::Hidden);
        return ::DefWindowProcW(window, message, wParam, lParam);
    case WM_SETCURSOR:
        return handleGameWindowMessage(operations, GameWindowMessage::SetCursor);
    case WM_HOTKEY:
        return handleGameWindowMessage(operations, GameWindowMessage::HotKey, static_cast<int>(wParam));
    case kNavigationRequestMessage:
        return handleGameWindowMessage(operations, GameWindowMessage::NavigationRequest);
    case WM_CLOSE:
        // The browser ends first; its window would otherwise go with ours.
        destroyGameWindow(reinterpret_cast<NativeWindow>(window));
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;  // nothing to ask the player: the progress is saved on the way out
    case WM_ENDSESSION:
        // The process may be ended as soon as this returns: the browser is
        // closed and the progress saved first, and the process ends here.
        if (wParam) runSessionEnd();
        return 0;
    case WM_DESTROY:
        return handleGameWindowMessage(operations, GameWindowMessage::Destroy);
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

Rect gameWindowClientBounds(NativeWindow gameWindow) {
    RECT client = {};
    ::GetClientRect(reinterpret_cast<HWND>(gameWindow), &client);
    return {client.left, client.top, client.right, client.bottom};
}

void destroyGameWindow(NativeWindow gameWindow) {
    closeBrowserThen([gameWindow] { ::DestroyWindow(reinterpret_cast<HWND>(gameWindow)); });
}
