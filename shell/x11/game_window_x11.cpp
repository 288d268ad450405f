// The game window on X11: a plain top-level window with a black background
// and the arrow cursor, undecorated, above others and full screen under a
// window manager, on the whole primary screen. Its events become the
// messages of shell/game_window_messages.h.
#include "browser/game_window.h"
#include "shell/shell_platform.h"
#include "shell/x11/x11_game_window.h"

#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "content/embedded_package.h"
#include "shell/command_line.h"
#include "base/main_loop.h"
#include "base/x11/main_display.h"
#include "shell/x11/game_full_screen_x11.h"
#include "shell/x11/game_on_top_x11.h"
#include "shell/x11/window_icon.h"
#include "shell/x11/x11_loop.h"
#include "base/x11/x11_screen.h"
#include "shell/x11/window_sight.h"
#include "shell/x11/x11_window_properties.h"

namespace {

struct GameWindowState {
    Display* display = nullptr;
    Window window = 0;
    Rect screen;
    Cursor arrow = 0;
    KeyCode hotKey = 0;
    bool activated = false;
    // Whether the page was told the window is out of sight (unmapped,
    // iconic or hidden by the window manager).
    bool mapped = false;
    bool toldHidden = false;
    std::vector<std::pair<Window, std::function<void()>>> owned;
};

GameWindowState& game() {
    static GameWindowState state;
    return state;
}

// Num Lock and Caps Lock are no modifiers to the player: the bare key is
// grabbed with each combination of them.
constexpr unsigned kLockCombinations[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

void grabHotKey(GameWindowState& state) {
    state.hotKey = XKeysymToKeycode(state.display, XK_F1);
    if (!state.hotKey) return;
    for (const unsigned modifiers : kLockCombinations)
        XGrabKey(state.display, state.hotKey, modifiers, DefaultRootWindow(state.display), False, GrabModeAsync,
                 GrabModeAsync);
}

// Shown and raised at the placement; the size hints ask a window manager
// to take the position as given.
void mapAt(Display* display, Window window, Rect placement) {
    setPlacementHints(display, window, placement);
    XMoveResizeWindow(display, window, placement.left, placement.top, static_cast<unsigned>(placement.width()),
                      static_cast<unsigned>(placement.height()));
    XMapRaised(display, window);
    XFlush(display);
}

class X11GameWindow final : public GameWindowOperations {
public:
    explicit X11GameWindow(GameWindowState& state) : state_(state) {}

    Rect clientBounds() override { return gameWindowClientBounds(state_.window); }

    void setArrowCursor() override {
        if (state_.window && state_.arrow) XDefineCursor(state_.display, state_.window, state_.arrow);
    }

    Rect primaryScreen() override { return primaryScreenRect(state_.display); }

    void placeTopMost(Rect placement) override {
        Display* display = state_.display;
        // A window manager would keep a full-screen window full screen.
        stopKeepingFullScreen();
        if (windowManagerRunning(display)) changeState(display, state_.window, false, "_NET_WM_STATE_FULLSCREEN");
        mapAt(display, state_.window, placement);
    }

    void unregisterHotKey() override {
        if (!state_.hotKey) return;
        for (const unsigned modifiers : kLockCombinations)
            XUngrabKey(state_.display, state_.hotKey, modifiers, DefaultRootWindow(state_.display));
        state_.hotKey = 0;
    }

    void postQuit() override { quitMainLoop(); }

private:
    GameWindowState& state_;
};

long sendMessage(GameWindowMessage message, int hotKeyId = 0) {
    X11GameWindow window(game());
    return handleGameWindowMessage(window, message, hotKeyId);
}

Atom navigationAtom(Display* display) {
    return internAtom(display, "_QUILLORA_NAVIGATION_REQUEST");
}

// The window's end, whoever started it: the owned windows go first, then
// the window handles its destruction (hot key, quit) while it still exists.
void finishGameWindow(bool destroyWindow) {
    GameWindowState& state = game();
    if (!state.window) return;
    auto owned = std::move(state.owned);
    state.owned.clear();
    for (auto& [window, destroyOwned] : owned) destroyOwned();

    const Window window = state.window;
    sendMessage(GameWindowMessage::Destroy);
    removeWindowEventHandler(window);
    removeWindowEventHandler(DefaultRootWindow(state.display));
    state.window = 0;
    if (destroyWindow) XDestroyWindow(state.display, window);
    XFlush(state.display);
}

bool focusIsWithin(Display* display, Window window) {
    Window focused = None;
    int revertTo = 0;
    XGetInputFocus(display, &focused, &revertTo);
    while (focused != None && focused != PointerRoot) {
        if (focused == window) return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, focused, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (focused == root) return false;
        focused = parent;
    }
    return false;
}

// The topmost shown inner window (the page's), else the window itself.
Window focusTarget(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window target = window;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
        for (unsigned i = count; i-- > 0;) {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
                target = children[i];
                break;
            }
        }
        XFree(children);
    }
    return target;
}

// A window manager offers the focus (on a click, on activation): focus that
// is already inside the window stays where it is, as moving it through the
// game window would make the page lose and regain it.
void takeOfferedFocus(GameWindowState& state, Time time) {
    if (focusIsWithin(state.display, state.window)) return;
    const Window target = focusTarget(state.display, state.window);
    // The page's window is the game window's user-time window (see
    // browser/x11/embed_window.cpp): named again ahead of the focus, so the
    // window manager counts the focus there as the game window's.
    if (target != state.window) setUserTimeWindow(state.display, state.window, target);
    XSetInputFocus(state.display, target, RevertToParent, time);
    XFlush(state.display);
}

// The page hears of each change between in and out of sight.
void followSight(GameWindowState& state) {
    if (!state.window) return;
    const bool hidden = windowOutOfSight(state.display, state.window, state.mapped);
    if (hidden == state.toldHidden) return;
    state.toldHidden = hidden;
    sendMessage(hidden ? GameWindowMessage::Hidden : GameWindowMessage::Shown);
}

void handleGameEvent(XEvent& event) {
    GameWindowState& state = game();
    switch (event.type) {
    case UnmapNotify:
        if (event.xunmap.window == state.window) {
            state.mapped = false;
            followSight(state);
        }
        break;
    case PropertyNotify:
        if (event.xproperty.window == state.window) followSight(state);
        break;
    case ConfigureNotify:
        if (event.xconfigure.window == state.window) sendMessage(GameWindowMessage::Size);
        break;
    case MapNotify:
        if (event.xmap.window != state.window) break;
        state.mapped = true;
        // Shown and activated, as a new top-level window is.
        if (!state.activated) {
            state.activated = true;
            activateWindow(state.display, state.window);
        }
        followSight(state);
        break;
    case EnterNotify:
        sendMessage(GameWindowMessage::SetCursor);
        break;
    case ClientMessage: {
        Time offeredAt = CurrentTime;
        if (isFocusOffer(state.display, event, offeredAt)) {
            takeOfferedFocus(state, offeredAt);
        } else if (isCloseCommand(state.display, event)) {
            // The close command destroys the window without a question.
            destroyGameWindow(state.window);
        } else if (event.xclient.message_type == navigationAtom(state.display)) {
            sendMessage(GameWindowMessage::NavigationRequest);
        }
        break;
    }
    case DestroyNotify:
        // Destroyed from outside (a tool, the server): the same end.
        if (event.xdestroywindow.window == state.window) finishGameWindow(false);
        break;
    default:
        break;
    }
}

void handleRootEvent(XEvent& event) {
    GameWindowState& state = game();
    if (event.type == KeyPress && state.hotKey && event.xkey.keycode == state.hotKey)
        sendMessage(GameWindowMessage::HotKey, kWindowedHotKeyId);
}

std::vector<unsigned long> windowIcon() {
    const StreamRef stream = openResourceStream(kIconGroupWindow);
    if (!stream) return {};
    const std::vector<unsigned char> bytes = readAll(*stream);
    return netWmIconFromIco(bytes.data(), bytes.size());
}

}  // namespace

NativeWindow createGameWindow() {
    GameWindowState& state = game();
    Display* display = mainDisplay();
    if (!display) return 0;
    state.display = display;
    state.screen = primaryScreenRect(display);
    const int screen = DefaultScreen(display);
    state.arrow = XCreateFontCursor(display, XC_left_ptr);

    XSetWindowAttributes attributes {};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.cursor = state.arrow;
    attributes.event_mask = StructureNotifyMask | SubstructureNotifyMask | FocusChangeMask | EnterWindowMask |
                            ExposureMask | PropertyChangeMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), state.screen.left, state.screen.top,
                      static_cast<unsigned>(state.screen.width()), static_cast<unsigned>(state.screen.height()), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWCursor | CWEventMask, &attributes);
    if (!window) return 0;
    state.window = window;
    state.activated = false;
    state.mapped = false;
    state.toldHidden = false;

    setWindowIdentity(display, window, {"gameClass", "Quillora", true});
    removeDecorations(display, window);
    setInitialStates(display, window, {.above = true, .fullscreen = true});
    acceptCloseCommand(display, window);
    takeFocusWhenOffered(display, window);
    setIcon(display, window, windowIcon());
    setWindowEventHandler(window, handleGameEvent);

    if (launchSettings().developerMode) {
        grabHotKey(state);
        setWindowEventHandler(DefaultRootWindow(display), handleRootEvent);
    }
    keepGameWindowOnTop(display);
    keepGameWindowFullScreen(display, window);
    mapAt(display, window, state.screen);
    sendMessage(GameWindowMessage::SetCursor);
    XSync(display, False);
    return static_cast<NativeWindow>(window);
}

Rect gameWindowClientBounds(NativeWindow gameWindow) {
    Display* display = game().display;
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!display || !gameWindow ||
        !XGetGeometry(display, static_cast<Window>(gameWindow), &root, &x, &y, &width, &height, &border, &depth))
        return {};
    return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

void destroyGameWindow(NativeWindow gameWindow) {
    if (gameWindow && static_cast<Window>(gameWindow) == game().window) finishGameWindow(true);
}

Window currentGameWindow() {
    return game().window;
}

Rect gameWindowScreenRect() {
    return game().screen;
}

void addOwnedWindow(Window owned, std::function<void()> destroyOwned) {
    game().owned.emplace_back(owned, std::move(destroyOwned));
}

bool isOwnedWindow(Window window) {
    const auto& list = game().owned;
    return std::any_of(list.begin(), list.end(), [window](const auto& entry) { return entry.first == window; });
}

void removeOwnedWindow(Window owned) {
    auto& list = game().owned;
    std::erase_if(list, [owned](const auto& entry) { return entry.first == owned; });
}

void postNavigationRequest(Window gameWindow) {
    Display* display = game().display;
    if (!display || !gameWindow) return;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = gameWindow;
    event.xclient.message_type = navigationAtom(display);
    event.xclient.format = 32;
    XSendEvent(display, gameWindow, False, NoEventMask, &event);
    XFlush(display);
}
