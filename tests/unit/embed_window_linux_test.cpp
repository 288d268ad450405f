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

// A window manager that still kept its own record of the browser's window
// when the name was first given could not take it: it is given again ahead
// of each hand-over of the focus.
TEST_F(EmbedWindowOnX, TheUserTimeWindowIsNamedAgainBeforeTheFocusIsHandedOver) {
    const Window game = topLevel(), browser = topLevel();
    x11embed::embedInto(display_, browser, game, {0, 0, 400, 300});
    const Atom name = XInternAtom(display_, "_NET_WM_USER_TIME_WINDOW", False);
    XSelectInput(display_, game, PropertyChangeMask);
    XSetInputFocus(display_, game, RevertToNone, CurrentTime);
    XSync(display_, False);
    XEvent event;
    while (XCheckTypedWindowEvent(display_, game, PropertyNotify, &event)) {}
    x11embed::focus(display_, browser);
    XSync(display_, False);
    bool named = false;
    while (XCheckTypedWindowEvent(display_, game, PropertyNotify, &event))
        named = named || event.xproperty.atom == name;
    EXPECT_TRUE(named);
    EXPECT_EQ(focused(), browser);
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
