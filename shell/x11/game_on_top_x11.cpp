// Top-most whatever the window manager does. Without one, nothing keeps the
// stacking order the game window asked for, so a window another client maps
// or raises at the top level covers the game: the game window then goes
// back on top; the splash, which raises itself the same way after this
// observer has run, stays above it. With one, some (xfwm4, weston) drop the
// game's "above" state and stack a new window over it, and most give a new
// window the keyboard even where it opens hidden behind the game: a window
// over the game's screen that covers it or takes the activation gives both
// back to the game window. The shell's own windows, and those of another
// copy of the program, are left alone, and a window that keeps taking the
// front back is left in front after a few tries (FrontClaims), or the two
// would answer each other for ever.
#include "shell/x11/game_on_top_x11.h"

#include <X11/Xatom.h>

#include <vector>

#include "base/main_loop.h"
#include "base/os.h"
#include "base/x11/main_display.h"
#include "shell/front_claims.h"
#include "shell/command_line.h"
#include "shell/x11/x11_game_window.h"
#include "shell/x11/x11_loop.h"
#include "shell/x11/x11_window_properties.h"

namespace {

bool isOtherClientsWindow(Display* display, Window window) {
    return window && window != currentGameWindow() && !isOwnedWindow(window) && !isShellWindowClass(display, window);
}

void raiseGameOverForeignWindow(const XEvent& event) {
    Display* display = mainDisplay();
    const Window game = currentGameWindow();
    if (!display || !game || event.xany.window != DefaultRootWindow(display)) return;
    // Override-redirect windows (menus, the page's own pop-ups, tooltips)
    // are short-lived and belong above whatever they open from.
    Window subject = 0;
    if (event.type == MapNotify && !event.xmap.override_redirect)
        subject = event.xmap.window;
    else if (event.type == ConfigureNotify && !event.xconfigure.override_redirect)
        subject = event.xconfigure.window;
    else
        return;
    if (!isOtherClientsWindow(display, subject) || windowManagerRunning(display)) return;
    XRaiseWindow(display, game);
    XFlush(display);
}

std::vector<Window> windowList(Display* display, const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Window> windows;
    if (XGetWindowProperty(display, DefaultRootWindow(display), internAtom(display, property), 0, 4096, False,
                           XA_WINDOW, &type, &format, &count, &remaining, &data) == Success &&
        data) {
        if (type == XA_WINDOW && format == 32) {
            const auto* ids = reinterpret_cast<const unsigned long*>(data);
            windows.assign(ids, ids + count);
        }
        XFree(data);
    }
    return windows;
}

// Panels and the desktop's own background window are where the window
// manager puts them; only ordinary windows are fought for.
bool isPanelOrDesktop(Display* display, Window window) {
    const Atom dock = internAtom(display, "_NET_WM_WINDOW_TYPE_DOCK");
    const Atom desktop = internAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP");
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, internAtom(display, "_NET_WM_WINDOW_TYPE"), 0, 16, False, XA_ATOM, &type,
                           &format, &count, &remaining, &data) == Success &&
        data) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == dock || atoms[i] == desktop;
        XFree(data);
    }
    return found;
}

// Whether window is shown over part of the game's screen (a window on
// another monitor is the player's business).
bool isOverGameScreen(Display* display, Window window) {
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
    const Rect screen = gameWindowScreenRect();
    return left < screen.right && top < screen.bottom && left + attributes.width > screen.left &&
           top + attributes.height > screen.top;
}

FrontClaims& frontClaims() {
    static FrontClaims claims;
    return claims;
}

bool mayClaimFrom(Display* display, Window window) {
    return isOtherClientsWindow(display, window) && !isPanelOrDesktop(display, window) &&
           isOverGameScreen(display, window) && frontClaims().mayClaimFrom(window, tickCount64());
}

// The client windows stacked above the game window (the window manager's
// own list, bottom to top), when it is in the list.
std::vector<Window> windowsAboveGame(Display* display, Window game) {
    const std::vector<Window> stacking = windowList(display, "_NET_CLIENT_LIST_STACKING");
    std::vector<Window> above;
    bool gameSeen = false;
    for (const Window window : stacking) {
        if (gameSeen) above.push_back(window);
        gameSeen = gameSeen || window == game;
    }
    return above;
}

// Looked at whenever the stacking list or the active window changes, and
// whenever a window is shown: the window manager may announce a new window
// before it is shown, and a window not shown covers nothing.
bool changesTheFront(Display* display, const XEvent& event) {
    if (event.xany.window != DefaultRootWindow(display)) return false;
    if (event.type == MapNotify) return !event.xmap.override_redirect;
    return event.type == PropertyNotify && event.xproperty.state == PropertyNewValue &&
           (event.xproperty.atom == internAtom(display, "_NET_CLIENT_LIST_STACKING") ||
            event.xproperty.atom == internAtom(display, "_NET_ACTIVE_WINDOW"));
}

void takeFrontBackUnderWindowManager(const XEvent& event) {
    Display* display = mainDisplay();
    const Window game = currentGameWindow();
    if (!display || !game || !changesTheFront(display, event) || !windowManagerRunning(display)) return;
    for (const Window window : windowsAboveGame(display, game)) {
        if (!mayClaimFrom(display, window)) continue;
        // Both ways of asking: some honour the raise, others the
        // activation, which also gives the keyboard back.
        XRaiseWindow(display, game);
        activateWindow(display, game);
        XFlush(display);
        return;
    }
    const std::vector<Window> active = windowList(display, "_NET_ACTIVE_WINDOW");
    if (active.empty() || !mayClaimFrom(display, active.front())) return;
    activateWindow(display, game);
    XFlush(display);
}

}  // namespace

void keepGameWindowOnTop(Display* display) {
    static const bool observing = [] {
        observeXEvents(raiseGameOverForeignWindow);
        // A developer build leaves the browser's developer tools, and
        // whatever else the developer opens, in front.
        if (!launchSettings().developerMode) observeXEvents(takeFrontBackUnderWindowManager);
        return true;
    }();
    (void)observing;
    XWindowAttributes root {};
    XGetWindowAttributes(display, DefaultRootWindow(display), &root);
    XSelectInput(display, DefaultRootWindow(display),
                 root.your_event_mask | SubstructureNotifyMask | PropertyChangeMask);
}
