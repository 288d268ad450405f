// The lifecycle's window steps on Windows: the two classes, the game window
// over the primary screen, the splash above it and the message loop.
#include "shell/shell_platform.h"
#include "shell/win32/win32_windows.h"

#include "base/main_loop.h"
#include "base/win32/task_window.h"

#include "shell/game_window_messages.h"
#include "shell/command_line.h"

namespace {

HINSTANCE moduleInstance() {
    return ::GetModuleHandleW(nullptr);
}

// A class that already exists (a second run in the same process, as in the
// tests) is as good as a new one.
bool registerClass(const WNDCLASSW& windowClass) {
    return ::RegisterClassW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

ScreenSize& startScreenSize() {
    static ScreenSize size;
    return size;
}

bool registerWindowClasses() {
    createTaskWindow();
    const HINSTANCE instance = moduleInstance();

    WNDCLASSW game = {};
    game.lpfnWndProc = gameWindowProcedure;
    game.hInstance = instance;
    game.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(kGameIconGroup));
    game.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    game.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    game.lpszClassName = kGameClassName;
    const bool gameRegistered = registerClass(game);

    // No cursor: the splash sets the arrow itself.
    WNDCLASSW splash = {};
    splash.lpfnWndProc = splashWindowProcedure;
    splash.hInstance = instance;
    splash.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    splash.lpszClassName = kSplashClassName;
    const bool splashRegistered = registerClass(splash);
    return gameRegistered && splashRegistered;
}

NativeWindow createGameWindow() {
    ScreenSize& screen = startScreenSize();
    screen.width = ::GetSystemMetrics(SM_CXSCREEN);
    screen.height = ::GetSystemMetrics(SM_CYSCREEN);
    // The browser's window inside paints itself: no background drawn under it.
    const HWND window =
        ::CreateWindowExW(WS_EX_TOPMOST, kGameClassName, kGameWindowCaption, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                          0, screen.width, screen.height, nullptr, nullptr, moduleInstance(), nullptr);
    if (!window) return 0;
    if (launchSettings().developerMode) ::RegisterHotKey(window, kWindowedHotKeyId, 0, VK_F1);
    ::SetWindowPos(window, HWND_TOPMOST, 0, 0, screen.width, screen.height, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    return reinterpret_cast<NativeWindow>(window);
}

void createSplashWindow(NativeWindow gameWindow) {
    const ScreenSize& screen = startScreenSize();
    // Owned by the game window: above it, no task-bar button, gone with it.
    const HWND splash =
        ::CreateWindowExW(WS_EX_TOPMOST, kSplashClassName, nullptr, WS_POPUP | WS_VISIBLE, 0, 0, screen.width,
                          screen.height, reinterpret_cast<HWND>(gameWindow), nullptr, moduleInstance(), nullptr);
    if (splash) ::SetWindowPos(splash, HWND_TOPMOST, 0, 0, screen.width, screen.height, SWP_NOACTIVATE);
}

void runMessageLoop() {
    runMainLoop();
}

// A window station does not go away under a running program.
void onWindowSystemLost(std::function<void()>) {}

namespace {

std::function<void()>& sessionEndHandler() {
    static std::function<void()> handler;
    return handler;
}

}  // namespace

void onSessionEnd(std::function<void()> handler) {
    sessionEndHandler() = std::move(handler);
}

void runSessionEnd() {
    if (const std::function<void()>& handler = sessionEndHandler()) handler();
}

void closeWindowing() {
    destroyTaskWindow();
}
