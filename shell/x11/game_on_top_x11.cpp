// Top-most without a window manager: with none running nothing keeps the
// stacking order the game window asked for, so a window another client maps
// or raises at the top level covers the game. The game window then goes back
// on top; the splash, which raises itself the same way after this observer
// has run, stays above it. The shell's own windows, and those of another
// copy of the program, are left alone, or the raises would answer each other
// for ever.
#include "shell/x11/game_on_top_x11.h"

#include "base/main_loop.h"
#include "base/x11/main_display.h"
#include "shell/x11/x11_game_window.h"
#include "shell/x11/x11_loop.h"
#include "shell/x11/x11_window_properties.h"

namespace {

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
    if (subject == game || isOwnedWindow(subject) || windowManagerRunning(display)) return;
    if (isShellWindowClass(display, subject)) return;
    XRaiseWindow(display, game);
    XFlush(display);
}

}  // namespace

void keepGameWindowOnTop(Display* display) {
    static const bool observing = [] {
        observeXEvents(raiseGameOverForeignWindow);
        return true;
    }();
    (void)observing;
    XWindowAttributes root {};
    XGetWindowAttributes(display, DefaultRootWindow(display), &root);
    XSelectInput(display, DefaultRootWindow(display), root.your_event_mask | SubstructureNotifyMask);
}
