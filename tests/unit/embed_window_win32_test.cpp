// Embedding the browser's window, checked by structure (Wine does not draw a
// window reparented across processes): the visible Chrome_WidgetWin_1 of the
// browser or of another process of its job is found, becomes a frameless
// child of the game window, fills its client area after every resize and
// shows and hides.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "browser/devtools/wire/cbor.h"
#include "browser/devtools/process/win32/job_process_win32.h"
#include "browser/win32/embed_window_win32.h"
#include "unit/support/fake_browser_win32.h"

namespace {

HWND hwnd(NativeWindow window) {
    return reinterpret_cast<HWND>(window);
}

HWND makeGameWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuilloraEmbedTest";
    ::RegisterClassW(&windowClass);
    return ::CreateWindowExW(0, windowClass.lpszClassName, L"game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 640, 480,
                             nullptr, nullptr, windowClass.hInstance, nullptr);
}

// The child's rectangle in its parent's client coordinates.
RECT placement(HWND child) {
    RECT bounds = {};
    ::GetWindowRect(child, &bounds);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(child), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::unique_ptr<win32browser::BrowserProcess> startFake(const std::u16string& window) {
    return win32browser::BrowserProcess::start(fakeBrowserPath(), {u"--fake-mode=silence", window}, {});
}

TEST(Win32EmbedWindow, TheBrowsersWindowBecomesAChildFillingTheGameWindow) {
    if (fakeBrowserPath().empty()) GTEST_SKIP() << "QUILLORA_FAKE_BROWSER names the fake browser";
    // The window of the browser's own process, and one of a process it started.
    for (const char16_t* where : {u"--fake-window=own", u"--fake-window=helper"}) {
        SCOPED_TRACE(where[14] == u'o' ? "own window" : "helper's window");
        auto browser = startFake(where);
        ASSERT_TRUE(browser);
        NativeWindow found = 0;
        ASSERT_TRUE(pumpUntil([&] { return (found = win32embed::findBrowserWindow(browser->processIds())) != 0; }));
        DWORD owner = 0;
        ::GetWindowThreadProcessId(hwnd(found), &owner);
        EXPECT_EQ(owner == browser->processId(), where[14] == u'o');
        RECT before = {};
        ::GetWindowRect(hwnd(found), &before);
        EXPECT_GT(before.right - before.left, 10) << "not the small helper window";

        const HWND game = makeGameWindow();
        ASSERT_TRUE(game);
        ASSERT_TRUE(win32embed::embedInto(found, reinterpret_cast<NativeWindow>(game)));
        EXPECT_EQ(::GetParent(hwnd(found)), game);
        const LONG_PTR style = ::GetWindowLongPtrW(hwnd(found), GWL_STYLE);
        EXPECT_TRUE(style & WS_CHILD);
        EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_POPUP));
        EXPECT_TRUE(::IsWindowVisible(hwnd(found)));
        RECT client = {};
        ::GetClientRect(game, &client);
        EXPECT_TRUE(sameRect(placement(hwnd(found)), client));
        EXPECT_TRUE(win32embed::isChildOf(found, reinterpret_cast<NativeWindow>(game)));
        // A top-level window of the browser is no longer there to be found.
        EXPECT_EQ(win32embed::findBrowserWindow(browser->processIds()), 0u);

        ::SetWindowPos(game, nullptr, 0, 0, 900, 500, SWP_NOZORDER | SWP_NOMOVE);
        win32embed::fitToParent(found);
        ::GetClientRect(game, &client);
        EXPECT_GT(client.right, 640 - 20) << "the game window grew";
        EXPECT_TRUE(sameRect(placement(hwnd(found)), client));

        win32embed::setVisible(found, false);
        EXPECT_FALSE(::IsWindowVisible(hwnd(found)));
        win32embed::setVisible(found, true);
        EXPECT_TRUE(::IsWindowVisible(hwnd(found)));

        ::SetForegroundWindow(game);
        ::SetFocus(game);
        win32embed::focus(found);
        EXPECT_EQ(::GetFocus(), hwnd(found)) << "the keyboard goes to the page";
        browser.reset();
        ::DestroyWindow(game);
    }
}

TEST(Win32EmbedWindow, ABrowserWithoutAWindowHasNoneToFind) {
    if (fakeBrowserPath().empty()) GTEST_SKIP();
    std::vector<std::vector<unsigned char>> replies;
    win32browser::ProcessHandlers handlers;
    handlers.onMessages = [&](std::vector<std::vector<unsigned char>> batch) {
        replies.insert(replies.end(), batch.begin(), batch.end());
    };
    auto browser = win32browser::BrowserProcess::start(fakeBrowserPath(), {u"--fake-window=none"}, handlers);
    ASSERT_TRUE(browser);
    devtools::Value command = devtools::Value::object();
    command.set("id", devtools::Value(1));
    command.set("method", devtools::Value("Browser.getVersion"));
    browser->write(devtools::encodeCborMessage(command));
    ASSERT_TRUE(pumpUntil([&] { return !replies.empty(); })) << "the browser is up";
    EXPECT_EQ(win32embed::findBrowserWindow(browser->processIds()), 0u);
}

}  // namespace
