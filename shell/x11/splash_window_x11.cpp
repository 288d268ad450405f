// The splash window on X11: a top-level window over the primary screen,
// transient for the game window (so a window manager keeps it above it and
// leaves it out of the task bar), never given the focus. A 30 ms timer
// drives the sequence of shell/splash_sequence.h; at its end it posts the
// navigation request to the game window and destroys itself.
#include "shell/shell_platform.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <memory>

#include "content/embedded_package.h"
#include "base/main_loop.h"
#include "base/x11/main_display.h"
#include "base/x11/x11_screen_scale.h"
#include "base/os.h"
#include "shell/splash_sequence.h"
#include "shell/x11/splash_renderer.h"
#include "shell/x11/x11_game_window.h"
#include "shell/x11/x11_loop.h"
#include "shell/x11/x11_window_properties.h"

namespace {

struct SplashState {
    Display* display = nullptr;
    Window window = 0;
    Window owner = 0;
    Cursor arrow = 0;
    Rect rect;
    int placementRequests = 0;
    std::uint64_t timer = 0;
    SplashSequence sequence;
    std::unique_ptr<SplashRenderer> renderer;
};

SplashState& splash() {
    static SplashState state;
    return state;
}

void paintSplash(SplashState& state, SplashRenderer::Copy copy = SplashRenderer::Copy::ChangedPart) {
    // The opacity follows the tick read now, not the timer's.
    const std::uint32_t t = tickCount() - state.sequence.startTick;
    state.renderer->paint(fadeAlpha(t), copy);
}

// The window's end: with the hand-off, by the close command, or with its
// owner. A splash that ends before its owner (its time is up, or someone
// closed it early) posts the navigation request, so the game goes ahead as
// soon as the browser is ready; one that goes with its owner does not.
enum class SplashEnd { handOff, withOwner };

void finishSplash(bool destroyWindow, SplashEnd end) {
    SplashState& state = splash();
    if (!state.window) return;
    if (end == SplashEnd::handOff) postNavigationRequest(state.owner);
    const Window window = state.window;
    state.window = 0;
    cancelTimer(state.timer);
    state.timer = 0;
    state.renderer.reset();
    removeWindowEventHandler(window);
    removeOwnedWindow(window);
    if (destroyWindow) XDestroyWindow(state.display, window);
    XFlush(state.display);
}

void onSplashTimer() {
    SplashState& state = splash();
    if (!state.window) return;
    const SplashTick tick = splashTick(state.sequence, tickCount());
    if (tick.action == SplashTick::HandOff) {
        finishSplash(true, SplashEnd::handOff);
        return;
    }
    if (tick.action == SplashTick::LoadPictureAndRepaint) {
        state.renderer->releasePicture();
        state.renderer->loadPicture(openResourceStream(tick.resourceId));
    }
    paintSplash(state);
}

// Top-most without a window manager too: whenever another top-level window
// is mapped or restacked while the splash exists (the browser's own window
// appears as one before it moves into the game window), the splash goes back
// on top. A window manager keeps the order itself (above, transient).
void keepSplashOnTop(const XEvent& event) {
    SplashState& state = splash();
    if (!state.window || !state.display || event.xany.window != DefaultRootWindow(state.display)) return;
    Window subject = 0;
    if (event.type == MapNotify)
        subject = event.xmap.window;
    else if (event.type == ConfigureNotify)
        subject = event.xconfigure.window;
    else
        return;
    if (subject == state.window || windowManagerRunning(state.display)) return;
    // The own game window is raised below the splash; another copy's
    // windows are not fought over.
    if (!isOwnedWindow(subject) && subject != currentGameWindow() && isShellWindowClass(state.display, subject)) return;
    XRaiseWindow(state.display, state.window);
    XFlush(state.display);
}

// A window manager that floats the splash may place it a border's width off
// the screen's edge (i3 does, before it sees that there is no border): it is
// asked once more for the screen's rectangle, a few times at most.
void placeAgainWhereMoved(SplashState& state) {
    if (state.placementRequests >= 3) return;
    Window child = 0;
    int left = 0, top = 0;
    if (!XTranslateCoordinates(state.display, state.window, DefaultRootWindow(state.display), 0, 0, &left, &top,
                               &child))
        return;
    if (left == state.rect.left && top == state.rect.top) return;
    ++state.placementRequests;
    XMoveResizeWindow(state.display, state.window, state.rect.left, state.rect.top,
                      static_cast<unsigned>(state.rect.width()), static_cast<unsigned>(state.rect.height()));
    XFlush(state.display);
}

void handleSplashEvent(XEvent& event) {
    SplashState& state = splash();
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0 && state.renderer) paintSplash(state, SplashRenderer::Copy::WholeFrame);
        break;
    case ConfigureNotify:
        if (state.renderer) state.renderer->resize(event.xconfigure.width, event.xconfigure.height);
        placeAgainWhereMoved(state);
        break;
    case EnterNotify:
        XDefineCursor(state.display, state.window, state.arrow);
        break;
    case ClientMessage:
        if (isCloseCommand(state.display, event)) finishSplash(true, SplashEnd::handOff);
        break;
    case DestroyNotify:
        // Destroyed from outside: its owner still waits for the hand-off.
        if (event.xdestroywindow.window == state.window) finishSplash(false, SplashEnd::handOff);
        break;
    default:
        break;
    }
}

}  // namespace

void createSplashWindow(NativeWindow gameWindow) {
    SplashState& state = splash();
    Display* display = mainDisplay();
    if (!display || state.window) return;
    state.display = display;
    state.owner = static_cast<Window>(gameWindow);
    const Rect rect = gameWindowScreenRect();
    const int screen = DefaultScreen(display);
    if (!state.arrow) state.arrow = XCreateFontCursor(display, XC_left_ptr);

    XSetWindowAttributes attributes {};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.cursor = state.arrow;
    attributes.event_mask = StructureNotifyMask | ExposureMask | EnterWindowMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), rect.left, rect.top, static_cast<unsigned>(rect.width()),
                      static_cast<unsigned>(rect.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWCursor | CWEventMask, &attributes);
    if (!window) return;
    state.window = window;
    state.rect = rect;
    state.placementRequests = 0;

    setWindowIdentity(display, window, {"SplashClass", "", false});
    removeDecorations(display, window);
    // Never full screen of its own: a tiling window manager keeps one full-
    // screen window a workspace and would take that state from the game
    // window. A splash transient for the game window floats over it there.
    setInitialStates(display, window, {.above = true, .skipTaskbar = true});
    const Atom splashType = internAtom(display, "_NET_WM_WINDOW_TYPE_SPLASH");
    XChangeProperty(display, window, internAtom(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&splashType), 1);
    XSetTransientForHint(display, window, state.owner);
    acceptCloseCommand(display, window);
    // A user time of 0 asks a window manager not to focus it when mapped.
    const long userTime = 0;
    XChangeProperty(display, window, internAtom(display, "_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&userTime), 1);
    setPlacementHints(display, window, rect);

    // The pictures keep their physical size on a scaled screen.
    state.renderer =
        std::make_unique<SplashRenderer>(display, window, rect.width(), rect.height(), screenPictureScale(display));
    static const bool observing = [] {
        observeXEvents(keepSplashOnTop);
        return true;
    }();
    (void)observing;
    XWindowAttributes root {};
    XGetWindowAttributes(display, DefaultRootWindow(display), &root);
    XSelectInput(display, DefaultRootWindow(display), root.your_event_mask | SubstructureNotifyMask);
    setWindowEventHandler(window, handleSplashEvent);
    addOwnedWindow(window, [] { finishSplash(true, SplashEnd::withOwner); });

    // Its clock starts with the window; the first tick loads the logo.
    state.sequence = SplashSequence {tickCount(), -1};
    state.timer = startRepeatingTimer(kSplashTimerMilliseconds, onSplashTimer);
    XMapRaised(display, window);
    XFlush(display);
}
