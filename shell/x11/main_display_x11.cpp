// The shell's X connection as one more descriptor of the main loop: its
// events go to the window they name, then to every observer. Xlib reads
// ahead, so the connection is a buffered watch (base/main_loop.h).
#include "base/main_loop.h"
#include "base/x11/main_display.h"
#include "shell/shell_platform.h"
#include "shell/x11/x11_loop.h"

#include <unistd.h>

#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct DisplayState {
    Display* display = nullptr;
    std::unordered_map<Window, XEventHandler> windowHandlers;
    std::vector<std::function<void(const XEvent&)>> observers;
    std::function<void()> windowSystemLost;
};

DisplayState& displayState() {
    static DisplayState state;
    return state;
}

int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The X server went away (or the connection broke): nothing of the windows
// can be released any more. The connection is forgotten at once, so that
// nothing speaks to it again, and whoever registered for it ends the run
// from the loop's next turn: the call that found the loss may sit inside
// code that holds the browser (a pipe message being handled), which has to
// be let go for the browser to close. Xlib then does not end the process
// (below), its calls on the dead connection just return.
int onConnectionLost(Display* display) {
    DisplayState& state = displayState();
    if (!display || display != state.display) return 0;
    unwatchDescriptor(ConnectionNumber(display));
    state.display = nullptr;
    state.windowHandlers.clear();
    if (state.windowSystemLost) postToMainThread(state.windowSystemLost);
    return 0;
}

void keepRunningAfterConnectionLost(Display*, void*) {}

void dispatchXEvents() {
    DisplayState& state = displayState();
    // Only what is there now: a stream of events that never runs dry (two
    // clients restacking in answer to each other) must not keep the loop
    // from its timers, posted tasks and other descriptors.
    for (int queued = state.display ? XPending(state.display) : 0; state.display && queued > 0; --queued) {
        XEvent event;
        XNextEvent(state.display, &event);
        // A handler may remove itself or others: look it up afresh, and
        // call a copy.
        if (auto found = state.windowHandlers.find(event.xany.window); found != state.windowHandlers.end()) {
            XEventHandler handler = found->second;
            handler(event);
        }
        const auto observers = state.observers;
        for (const auto& observer : observers) observer(event);
    }
}

}  // namespace

void onWindowSystemLost(std::function<void()> handler) {
    displayState().windowSystemLost = std::move(handler);
}

bool openMainDisplay() {
    DisplayState& state = displayState();
    if (state.display) return true;
    XSetErrorHandler(ignoreXError);
    XSetIOErrorHandler(onConnectionLost);
    state.display = XOpenDisplay(nullptr);
    // A display that is named but refuses the first connection may be a
    // server still coming up (a session starting the game with itself): it
    // is asked again for a moment before the run ends without windows.
    const char* name = std::getenv("DISPLAY");
    for (int attempt = 0; !state.display && name && *name && attempt < 20; ++attempt) {
        ::usleep(100 * 1000);
        state.display = XOpenDisplay(nullptr);
    }
    if (!state.display) return false;
    XSetIOErrorExitHandler(state.display, keepRunningAfterConnectionLost, nullptr);
    // Asking what Xlib holds also sends what it has queued, before the loop
    // waits.
    watchBufferedDescriptor(
        ConnectionNumber(state.display),
        [] {
            Display* display = displayState().display;
            return display && XEventsQueued(display, QueuedAfterFlush) > 0;
        },
        [](short) { dispatchXEvents(); });
    return true;
}

void closeMainDisplay() {
    DisplayState& state = displayState();
    if (!state.display) return;
    unwatchDescriptor(ConnectionNumber(state.display));
    XCloseDisplay(state.display);
    state.display = nullptr;
    state.windowHandlers.clear();
}

Display* mainDisplay() {
    return displayState().display;
}

void setWindowEventHandler(Window window, XEventHandler handler) {
    displayState().windowHandlers[window] = std::move(handler);
}

void removeWindowEventHandler(Window window) {
    displayState().windowHandlers.erase(window);
}

void observeXEvents(std::function<void(const XEvent& event)> observer) {
    displayState().observers.push_back(std::move(observer));
}
