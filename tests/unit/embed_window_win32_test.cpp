// Taking the browser's window in, checked by structure: the page's visible
// Chrome_WidgetWin_1 of the browser or of another process of its job is
// found, becomes a frameless window owned by the game window over its client
// area after every move and resize, shows, hides and takes the activation;
// the browser's later windows never replace it.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "browser/devtools/wire/cbor.h"
#include "browser/devtools/process/win32/job_process_win32.h"
#include "browser/win32/embed_window_win32.h"
#include "browser/window_embedder.h"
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

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::unique_ptr<win32browser::BrowserProcess> startFake(const std::u16string& window) {
    return win32browser::BrowserProcess::start(fakeBrowserPath(), {u"--fake-mode=silence", window}, {});
}

// The game window's client area in screen coordinates.
RECT screenClient(HWND game) {
    RECT client = {};
    ::GetClientRect(game, &client);
    ::MapWindowPoints(game, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

TEST(Win32EmbedWindow, TheBrowsersWindowIsOwnedByTheGameWindowAndCoversIt) {
    if (fakeBrowserPath().empty()) GTEST_SKIP() << "QUILLORA_FAKE_BROWSER names the fake browser";
    // The window of the browser's own process, and one of a process it started.
    for (const char16_t* where : {u"--fake-window=own", u"--fake-window=helper"}) {
        SCOPED_TRACE(where[14] == u'o' ? "own window" : "helper's window");
        auto browser = startFake(where);
        ASSERT_TRUE(browser);
        NativeWindow found = 0;
        ASSERT_TRUE(pumpUntil([&] { return (found = win32embed::findPageWindow(browser->processIds())) != 0; }));
        DWORD owner = 0;
        ::GetWindowThreadProcessId(hwnd(found), &owner);
        EXPECT_EQ(owner == browser->processId(), where[14] == u'o');
        RECT before = {};
        ::GetWindowRect(hwnd(found), &before);
        EXPECT_GT(before.right - before.left, 10) << "not the small helper window";

        const HWND game = makeGameWindow();
        ASSERT_TRUE(game);
        ASSERT_TRUE(win32embed::hostIn(found, reinterpret_cast<NativeWindow>(game)));
        EXPECT_EQ(::GetWindow(hwnd(found), GW_OWNER), game);
        const LONG_PTR style = ::GetWindowLongPtrW(hwnd(found), GWL_STYLE);
        EXPECT_FALSE(style & (WS_CHILD | WS_CAPTION | WS_THICKFRAME)) << "a borderless top-level window";
        EXPECT_TRUE(::IsWindowVisible(hwnd(found)));
        RECT placed = {};
        ::GetWindowRect(hwnd(found), &placed);
        EXPECT_TRUE(sameRect(placed, screenClient(game)));
        EXPECT_TRUE(win32embed::isHostedIn(found, reinterpret_cast<NativeWindow>(game)));
        // An owned window is no page window of the browser's to be found.
        EXPECT_EQ(win32embed::findPageWindow(browser->processIds()), 0u);

        ::SetWindowPos(game, nullptr, 30, 20, 900, 500, SWP_NOZORDER);
        win32embed::fitToOwner(found);
        ::GetWindowRect(hwnd(found), &placed);
        EXPECT_TRUE(sameRect(placed, screenClient(game))) << "follows the game window's move and size";
        win32embed::place(found, {10, 10, 110, 60});
        EXPECT_TRUE(win32embed::isPlacedAt(found, {10, 10, 110, 60}));

        win32embed::setVisible(found, false);
        EXPECT_FALSE(::IsWindowVisible(hwnd(found)));
        win32embed::setVisible(found, true);
        EXPECT_TRUE(::IsWindowVisible(hwnd(found)));

        ::SetForegroundWindow(game);
        win32embed::activate(found);
        EXPECT_TRUE(pumpUntil([&] { return ::GetForegroundWindow() == hwnd(found); }))
            << "the page's window is the active one, so the keyboard goes to the page";
        browser.reset();
        ::DestroyWindow(game);
    }
}

// A browser opens tooltips, menus and new windows during play: the window
// taken in stays the page's, its pop-ups stay as they are, the second
// window is closed, and only once the page's window is gone is another one
// looked for.
TEST(Win32EmbedWindow, ThePagesWindowStaysTakenInWhileTheBrowserOpensOthers) {
    if (fakeBrowserPath().empty()) GTEST_SKIP();
    auto browser = startFake(u"--fake-window=own");
    ASSERT_TRUE(browser);
    const int pid = static_cast<int>(browser->processId());
    std::unique_ptr<WindowEmbedder> embedder = makeWindowEmbedder();
    std::uint64_t page = 0;
    ASSERT_TRUE(pumpUntil([&] { return (page = embedder->find(pid)) != 0; }));
    const HWND game = makeGameWindow();
    embedder->embed(page, reinterpret_cast<NativeWindow>(game), {});
    ASSERT_TRUE(embedder->isEmbedded(page, reinterpret_cast<NativeWindow>(game)));

    ::PostMessageW(hwnd(page), WM_APP + 1, 0, 0);  // the fake's tooltip, menu and second window
    const auto popups = [&] {
        std::vector<HWND> owned;
        for (HWND window = ::GetTopWindow(nullptr); window; window = ::GetWindow(window, GW_HWNDNEXT))
            if (::GetWindow(window, GW_OWNER) == hwnd(page) && ::IsWindowVisible(window)) owned.push_back(window);
        return owned;
    };
    ASSERT_TRUE(pumpUntil([&] { return popups().size() == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return !win32embed::otherBrowserWindows(browser->processIds(), page).empty(); }))
        << "the second window opened";
    // Found again and again, as the core's search does, until the second window has gone.
    ASSERT_TRUE(pumpUntil([&] {
        EXPECT_EQ(embedder->find(pid), page);
        return win32embed::otherBrowserWindows(browser->processIds(), page).empty();
    })) << "the second window is closed";
    EXPECT_TRUE(embedder->isEmbedded(page, reinterpret_cast<NativeWindow>(game)));
    EXPECT_EQ(popups().size(), 2u) << "the page's own pop-ups stay";
    for (const HWND popup : popups()) {
        RECT bounds = {};
        ::GetWindowRect(popup, &bounds);
        EXPECT_LT(bounds.right - bounds.left, 300) << "a pop-up is not stretched over the game";
    }

    ::PostMessageW(hwnd(page), WM_CLOSE, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return !::IsWindow(hwnd(page)); }));
    EXPECT_EQ(embedder->find(pid), 0u) << "the page's window gone, none of its pop-ups is taken for it";
    ::DestroyWindow(game);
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
    EXPECT_EQ(win32embed::findPageWindow(browser->processIds()), 0u);
}

}  // namespace
