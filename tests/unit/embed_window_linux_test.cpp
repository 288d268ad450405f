// The browser's window taken into the game window on a real X server (an
// Xvfb of the test's own): window managers learn of it as part of the game
// window, and it gets the keyboard only while the game window has it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

#include "browser/x11/embed_window.h"
#include "unit/support/private_x_server.h"

namespace {

class EmbedWindowOnX : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = startPrivateXServer(800, 600);
        ASSERT_FALSE(server_.display.empty()) << "Xvfb did not start";
        display_ = XOpenDisplay(server_.display.c_str());
        ASSERT_NE(display_, nullptr);
    }
    static void TearDownTestSuite() {
        if (display_) XCloseDisplay(display_);
        stopPrivateXServer(server_);
    }
    static Window topLevel() {
        const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }
    static Window focused() {
        Window window = None;
        int revertTo = 0;
        XGetInputFocus(display_, &window, &revertTo);
        return window;
    }

    static inline PrivateXServer server_;
    static inline Display* display_ = nullptr;
};

TEST_F(EmbedWindowOnX, TheGameWindowNamesTheBrowsersWindowAsItsUserTimeWindow) {
    const Window game = topLevel(), browser = topLevel();
    x11embed::embedInto(display_, browser, game, {0, 0, 400, 300});
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display_, game, XInternAtom(display_, "_NET_WM_USER_TIME_WINDOW", False), 0, 1, False,
                                 XA_WINDOW, &type, &format, &count, &after, &data),
              Success);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(*reinterpret_cast<unsigned long*>(data), browser);
    XFree(data);
}

// Where the focus is when the page is handed the keyboard, and where it is
// afterwards.
TEST_F(EmbedWindowOnX, ThePageTakesTheKeyboardOnlyFromTheGameWindowItself) {
    const Window game = topLevel(), browser = topLevel(), other = topLevel();
    x11embed::embedInto(display_, browser, game, {0, 0, 400, 300});
    XSync(display_, False);
    const struct {
        const char* focusOn;
        Window before;
        Window after;
    } cases[] = {
        {"the game window", game, browser},
        {"the page already", browser, browser},
        {"another program's window", other, other},
        {"nothing", None, None},
    };
    for (const auto& c : cases) {
        XSetInputFocus(display_, c.before, RevertToNone, CurrentTime);
        XSync(display_, False);
        x11embed::focus(display_, browser);
        XSync(display_, False);
        EXPECT_EQ(focused(), c.after) << "focus on " << c.focusOn;
    }
}

}  // namespace
