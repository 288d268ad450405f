/*
 * Watches property changes on the game window and the root, and asks the window manager for full
 * screen again once neither the game nor another listed client has it. The observer is registered
 * once and stays; the keeping flag switches its work on and off.
 */
#include "shell/x11/game_full_screen_x11.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

#include "base/x11/main_display.h"
#include "shell/x11/x11_game_window.h"
#include "shell/x11/x11_loop.h"
#include "shell/x11/x11_window_properties.h"

namespace {

bool keeping = false;

// Xlib hands over format 32 items as unsigned long even where that is 64 bits wide, hence the cast
// below. An absent or differently typed property gives an empty list; at most 4096 items are read.
std::vector<unsigned long> listProperty(Display* display, Window window, const char* name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, internAtom(display, name), 0, 4096, False, type, &actual, &format, &count,
                           &remaining, &data) == Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
}

bool isFullScreen(Display* display, Window window) {
    const std::vector<unsigned long> states = listProperty(display, window, "_NET_WM_STATE", XA_ATOM);
    return std::find(states.begin(), states.end(), internAtom(display, "_NET_WM_STATE_FULLSCREEN")) != states.end();
}

void askAgainWhenNoneIsFullScreen(const XEvent& event) {
    const Window game = currentGameWindow();
    if (!keeping || !game || event.type != PropertyNotify) return;
    Display* display = event.xproperty.display;
    const Window root = DefaultRootWindow(display);
    const bool gameState =
        event.xproperty.window == game && event.xproperty.atom == internAtom(display, "_NET_WM_STATE");
    const bool clientList =
        event.xproperty.window == root && event.xproperty.atom == internAtom(display, "_NET_CLIENT_LIST");
    if (!gameState && !clientList) return;
    if (!windowManagerRunning(display) || isFullScreen(display, game)) return;
    // While another client holds full screen nothing is asked; when that window closes, the root's
    // client list changes and this check runs again and gets through.
    for (const unsigned long client : listProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW))
        if (client != game && isFullScreen(display, static_cast<Window>(client))) return;
    // Once granted, the state raises another PropertyNotify, which ends at the isFullScreen test
    // above.
    changeState(display, game, true, "_NET_WM_STATE_FULLSCREEN");
    XFlush(display);
}

void addPropertyEvents(Display* display, Window window) {
    XWindowAttributes attributes {};
    // XSelectInput replaces this client's whole mask for the window, so the events already
    // selected are read first and kept.
    XGetWindowAttributes(display, window, &attributes);
    XSelectInput(display, window, attributes.your_event_mask | PropertyChangeMask);
}

}  // namespace

void keepGameWindowFullScreen(Display* display, Window game) {
    static const bool observing = [] {
        observeXEvents(askAgainWhenNoneIsFullScreen);
        return true;
    }();
    (void)observing;
    keeping = true;
    addPropertyEvents(display, game);
    addPropertyEvents(display, DefaultRootWindow(display));
}

void stopKeepingFullScreen() {
    keeping = false;
}
