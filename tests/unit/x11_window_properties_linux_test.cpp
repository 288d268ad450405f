// Window-manager requests on a real X server (an Xvfb of the test's own),
// with the test standing in for the window manager: it announces itself on
// the root and redirects the root's children, so it receives what the shell
// sends there.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "shell/x11/x11_window_properties.h"
#include "unit/support/private_x_server.h"

namespace {

TEST(WindowManagerRequests, ActivationCarriesTheServersTimeNotZero) {
    PrivateXServer server = startPrivateXServer(640, 480);
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    Display* manager = XOpenDisplay(server.display.c_str());
    Display* shell = XOpenDisplay(server.display.c_str());
    ASSERT_TRUE(manager && shell);
    const Window root = DefaultRootWindow(manager);
    XSelectInput(manager, root, SubstructureRedirectMask | PropertyChangeMask);
    const Window check = XCreateSimpleWindow(manager, root, 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty(manager, root, XInternAtom(manager, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&check), 1);
    XSync(manager, False);

    const Window game = XCreateSimpleWindow(shell, DefaultRootWindow(shell), 0, 0, 100, 100, 0, 0, 0);
    activateWindow(shell, game);
    XSync(shell, False);

    const Atom activeWindow = XInternAtom(manager, "_NET_ACTIVE_WINDOW", False);
    XEvent event {};
    do XNextEvent(manager, &event);
    while (event.type != ClientMessage || event.xclient.message_type != activeWindow);
    EXPECT_EQ(event.xclient.window, game);
    EXPECT_EQ(event.xclient.data.l[0], 1) << "asked by an application";
    EXPECT_NE(event.xclient.data.l[1], 0) << "a real time, not CurrentTime";

    XCloseDisplay(shell);
    XCloseDisplay(manager);
    stopPrivateXServer(server);
}

}  // namespace
