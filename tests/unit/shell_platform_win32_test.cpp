// The Win32 windows of the shell as the lifecycle makes them: the two
// classes, the game window over the screen, the splash owned by it, and the
// messages that reach the portable handling (under Wine on a virtual screen).
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "browser/browser_state.h"
#include "browser/game_window.h"
#include "content/embedded_package.h"
#include "shell/command_line.h"
#include "shell/shell_platform.h"
#include "shell/splash_sequence.h"

#include "unit/support/fake_browser.h"
#include "tests/support/hidden_resources.h"

namespace {

// Dispatches this thread's messages until done() holds, the quit message
// arrives (it is noted, not consumed by DispatchMessage) or time runs out.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs, bool* quitSeen = nullptr) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                if (quitSeen) *quitSeen = true;
                continue;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (done()) return true;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    }
}

HWND splashOf(HWND game) {
    HWND splash = ::FindWindowW(L"SplashClass", nullptr);
    return splash && ::GetWindow(splash, GW_OWNER) == game ? splash : nullptr;
}

class Win32ShellWindows : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = launchSettings();
        browserState() = BrowserState {};
        ASSERT_TRUE(registerWindowClasses());
        game_ = reinterpret_cast<HWND>(createGameWindow());
        if (!game_) GTEST_SKIP() << "no display for windows";
        width_ = ::GetSystemMetrics(SM_CXSCREEN);
        height_ = ::GetSystemMetrics(SM_CYSCREEN);
    }
    void TearDown() override {
        if (game_ && ::IsWindow(game_)) ::DestroyWindow(game_);
        pumpUntil([] { return false; }, 50);
        browserState() = BrowserState {};
        launchSettings() = saved_;
    }

    LaunchSettings saved_;
    HWND game_ = nullptr;
    int width_ = 0, height_ = 0;
};

TEST_F(Win32ShellWindows, ClassesAndWindowsAreMadeAsDescribed) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW game = {}, splash = {};
    ASSERT_TRUE(::GetClassInfoW(instance, L"gameClass", &game));
    ASSERT_TRUE(::GetClassInfoW(instance, L"SplashClass", &splash));
    EXPECT_EQ(game.style, 0u);
    EXPECT_TRUE(game.hIcon);
    EXPECT_EQ(game.hCursor, ::LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(game.hbrBackground, ::GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(splash.style, 0u);
    EXPECT_FALSE(splash.hIcon);
    EXPECT_FALSE(splash.hCursor);
    EXPECT_EQ(splash.hbrBackground, ::GetStockObject(BLACK_BRUSH));

    wchar_t caption[32] = {};
    ::GetWindowTextW(game_, caption, 32);
    EXPECT_STREQ(caption, L"Quillora");
    // The system adds WS_CLIPSIBLINGS to every top-level window.
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(game_, GWL_STYLE)) & ~static_cast<DWORD>(WS_CLIPSIBLINGS),
              0x92000000u)
        << "WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN: no frame, caption or menu, and the browser's window "
           "inside drawn alone (no flicker of the background under it)";
    EXPECT_TRUE(::GetWindowLongW(game_, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT rect = {};
    ::GetWindowRect(game_, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, width_);
    EXPECT_EQ(rect.bottom, height_);

    createSplashWindow(reinterpret_cast<NativeWindow>(game_));
    const HWND splashWindow = splashOf(game_);
    ASSERT_TRUE(splashWindow) << "owned by the game window";
    EXPECT_EQ(::GetWindowTextLengthW(splashWindow), 0);
    EXPECT_TRUE(::GetWindowLongW(splashWindow, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT splashRect = {};
    ::GetWindowRect(splashWindow, &splashRect);
    EXPECT_TRUE(::EqualRect(&splashRect, &rect));
    EXPECT_EQ(::SendMessageW(splashWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(splashWindow), HTCLIENT), 1);

    // The game window takes its splash with it and ends the loop; the splash
    // asks for no navigation on the way.
    bool quit = false;
    ::DestroyWindow(game_);
    pumpUntil([] { return false; }, 100, &quit);
    EXPECT_FALSE(::IsWindow(splashWindow));
    EXPECT_TRUE(quit);
    EXPECT_FALSE(browserState().navigationPending);
}

TEST_F(Win32ShellWindows, GameWindowMessagesReachTheBrowserAndTheLoop) {
    ::SendMessageW(game_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width_, height_));  // no controller yet: nothing

    const auto controller = std::make_shared<FakeController>();
    browserState().controller = controller;
    ::SendMessageW(game_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width_, height_));
    ASSERT_EQ(controller->bounds.size(), 1u);
    EXPECT_EQ(controller->bounds[0].left, 0);
    EXPECT_EQ(controller->bounds[0].top, 0);
    EXPECT_EQ(controller->bounds[0].right, width_);
    EXPECT_EQ(controller->bounds[0].bottom, height_);

    // Minimised: the page is hidden and keeps its bounds; restored: shown
    // and sized again.
    ::SendMessageW(game_, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_EQ(controller->visibility.back(), false);
    EXPECT_EQ(controller->bounds.size(), 1u);
    ::SendMessageW(game_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width_, height_));
    EXPECT_EQ(controller->visibility.back(), true);
    EXPECT_EQ(controller->bounds.size(), 2u);

    EXPECT_EQ(::SendMessageW(game_, WM_SETCURSOR, reinterpret_cast<WPARAM>(game_), HTCLIENT), 1);
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));

    // F1 is a developer build's only; a shipped build ignores the hot key.
    launchSettings().developerMode = false;
    ::SendMessageW(game_, WM_HOTKEY, 1, 0);
    RECT rect = {};
    ::GetWindowRect(game_, &rect);
    EXPECT_EQ(rect.right - rect.left, width_);

    ::SendMessageW(game_, WM_USER + 1, 0, 0);
    EXPECT_TRUE(browserState().navigationPending);

    // The system's close command ends the browser first, without a
    // question, and only then destroys the window; a second one meanwhile
    // asks nothing more.
    bool quit = false;
    ::SendMessageW(game_, WM_SYSCOMMAND, SC_CLOSE, 0);
    ::SendMessageW(game_, WM_SYSCOMMAND, SC_CLOSE, 0);
    pumpUntil([] { return false; }, 100, &quit);
    ASSERT_EQ(controller->closes.size(), 1u);
    EXPECT_TRUE(::IsWindow(game_)) << "destroyed before the browser had ended";
    EXPECT_FALSE(quit);
    controller->closes[0]();
    pumpUntil([] { return false; }, 100, &quit);
    EXPECT_FALSE(::IsWindow(game_));
    EXPECT_TRUE(quit);
}

TEST_F(Win32ShellWindows, ThePagesCloseEndsTheBrowserBeforeTheWindow) {
    const auto controller = std::make_shared<FakeController>();
    browserState().controller = controller;
    bool quit = false;
    destroyGameWindow(reinterpret_cast<NativeWindow>(game_));
    pumpUntil([] { return false; }, 100, &quit);
    ASSERT_EQ(controller->closes.size(), 1u);
    EXPECT_TRUE(::IsWindow(game_));
    controller->closes[0]();
    pumpUntil([] { return false; }, 100, &quit);
    EXPECT_FALSE(::IsWindow(game_));
    EXPECT_TRUE(quit);
}

TEST_F(Win32ShellWindows, DeveloperHotKeyCentresTheWindowedMode) {
    launchSettings().developerMode = true;
    ::SendMessageW(game_, WM_HOTKEY, 2, 0);  // not ours
    RECT rect = {};
    ::GetWindowRect(game_, &rect);
    EXPECT_EQ(rect.right - rect.left, width_);

    ::SendMessageW(game_, WM_HOTKEY, 1, 0);
    ::GetWindowRect(game_, &rect);
    EXPECT_EQ(rect.left, (width_ - 1440) / 2);
    EXPECT_EQ(rect.top, (height_ - 1080) / 2);
    EXPECT_EQ(rect.right - rect.left, 1440);
    EXPECT_EQ(rect.bottom - rect.top, 1080);
    EXPECT_TRUE(::GetWindowLongW(game_, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// Closed early, the splash ends as at its sixth second: the navigation is
// asked for (pending here, with no browser), and the game window stays.
TEST_F(Win32ShellWindows, ClosingTheSplashAsksForTheNavigation) {
    createSplashWindow(reinterpret_cast<NativeWindow>(game_));
    const HWND splash = splashOf(game_);
    ASSERT_TRUE(splash);
    ::SendMessageW(splash, WM_SYSCOMMAND, SC_CLOSE, 0);
    pumpUntil([] { return false; }, 100);
    EXPECT_FALSE(::IsWindow(splash));
    EXPECT_TRUE(::IsWindow(game_));
    EXPECT_TRUE(browserState().navigationPending);
}

// The count of pixels that are not black inside and outside a rectangle of
// what the window shows.
struct Coverage {
    long inside = 0, outside = 0;
};
Coverage coverageOf(HWND window, int width, int height, RECT box) {
    const HDC source = ::GetDC(window);
    const HDC copy = ::CreateCompatibleDC(source);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HBITMAP bitmap = ::CreateDIBSection(copy, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = ::SelectObject(copy, bitmap);
    ::BitBlt(copy, 0, 0, width, height, source, 0, 0, SRCCOPY);
    ::GdiFlush();
    Coverage coverage;
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if ((pixels[y * width + x] & 0xFFFFFF) == 0) continue;
            const POINT point = {x, y};
            ++(::PtInRect(&box, point) ? coverage.inside : coverage.outside);
        }
    ::SelectObject(copy, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(copy);
    ::ReleaseDC(window, source);
    return coverage;
}

TEST_F(Win32ShellWindows, SplashShowsTheLogoCentredThenHandsOffAtSixSeconds) {
    const ULONGLONG created = ::GetTickCount64();
    createSplashWindow(reinterpret_cast<NativeWindow>(game_));
    const HWND splash = splashOf(game_);
    ASSERT_TRUE(splash);

    // A loaded machine may start the sequence late: look until the logo is
    // there, within its three seconds.
    const SplashOrigin logo = splashImageOrigin(width_, height_, 693, 354);
    const RECT box = {logo.x, logo.y, logo.x + 693, logo.y + 354};
    Coverage shown;
    pumpUntil(
        [&] {
            shown = coverageOf(splash, width_, height_, box);
            return shown.inside > 10000 || shown.outside > 0;
        },
        3000);
    EXPECT_GT(shown.inside, 10000) << "the logo";
    EXPECT_EQ(shown.outside, 0) << "black around it";

    pumpUntil([&] { return !::IsWindow(splash); }, 10000);
    const ULONGLONG handedOff = ::GetTickCount64() - created;
    EXPECT_FALSE(::IsWindow(splash));
    EXPECT_GE(handedOff, 6000u);
    pumpUntil([] { return browserState().navigationPending; }, 1000);
    EXPECT_TRUE(browserState().navigationPending) << "the request reached the game window";
    EXPECT_TRUE(::IsWindow(game_));
}

TEST_F(Win32ShellWindows, MissingLogoLeavesTheFirstPhaseBlack) {
    hideResourceForTesting(132, true);
    const ULONGLONG created = ::GetTickCount64();
    createSplashWindow(reinterpret_cast<NativeWindow>(game_));
    const HWND splash = splashOf(game_);
    ASSERT_TRUE(splash);
    pumpUntil([&] { return ::GetTickCount64() - created >= 1500; }, 3000);
    hideResourceForTesting(132, false);
    const Coverage shown = coverageOf(splash, width_, height_, RECT {0, 0, 0, 0});
    EXPECT_EQ(shown.outside, 0);
    ::DestroyWindow(splash);
}

}  // namespace
