/*
 * Writes the properties a window manager reads and exchanges client messages with it. The setters
 * work on the window's own properties and suit the time before it is mapped, while changeState and
 * activateWindow send requests through sendToRoot for a window already managed. The two protocol
 * setters share the WM_PROTOCOLS list, and isCloseCommand and isFocusOffer recognise the messages
 * that list invites.
 */
#include "shell/x11/x11_window_properties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>

#include "base/x11/x11_server_time.h"

// False makes the server create an atom that does not exist yet, so the result can be stored or
// compared even if no other client has used the name.
Atom internAtom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// The class name fills both halves of WM_CLASS; isShellWindowClass later looks at the second one.
// Call this before takeFocusWhenOffered, which edits the WM_HINTS written here and would have its
// input setting overwritten by a later call.
void setWindowIdentity(Display* display, Window window, const WindowIdentity& identity) {
    XClassHint classHint;
    classHint.res_name = const_cast<char*>(identity.className);
    classHint.res_class = const_cast<char*>(identity.className);
    XWMHints wmHints {};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = identity.takesFocus ? True : False;
    wmHints.initial_state = NormalState;
    // Sets WM_CLIENT_MACHINE too, which the close tools of window managers
    // want together with _NET_WM_PID.
    XSetWMProperties(display, window, nullptr, nullptr, nullptr, 0, nullptr, &wmHints, &classHint);

    if (!identity.title.empty()) {
        const auto* text = reinterpret_cast<const unsigned char*>(identity.title.c_str());
        const int length = static_cast<int>(identity.title.size());
        XChangeProperty(display, window, internAtom(display, "_NET_WM_NAME"), internAtom(display, "UTF8_STRING"), 8,
                        PropModeReplace, text, length);
        XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, text, length);
    }
    // Xlib takes format 32 data as an array of longs, so the pid is widened first; passing the
    // address of a smaller integer would make it read past the end.
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(display, window, internAtom(display, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

void removeDecorations(Display* display, Window window) {
    // flags: decorations given; decorations: none.
    const long hints[5] = {2, 0, 0, 0, 0};
    // This property uses its own name as its type.
    const Atom motif = internAtom(display, "_MOTIF_WM_HINTS");
    XChangeProperty(display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hints),
                    5);
}

// Replaces the whole state list, so flags left false are dropped and no flags at all gives an
// empty list. Once the window is mapped the window manager looks after this list, and changeState
// is the way to alter it.
void setInitialStates(Display* display, Window window, WindowStates states) {
    std::vector<Atom> atoms;
    if (states.above) atoms.push_back(internAtom(display, "_NET_WM_STATE_ABOVE"));
    if (states.fullscreen) atoms.push_back(internAtom(display, "_NET_WM_STATE_FULLSCREEN"));
    if (states.skipTaskbar) atoms.push_back(internAtom(display, "_NET_WM_STATE_SKIP_TASKBAR"));
    XChangeProperty(display, window, internAtom(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

// XSetWMProtocols replaces the list rather than adding to it. This must therefore run before
// takeFocusWhenOffered, or WM_TAKE_FOCUS would be lost.
void acceptCloseCommand(Display* display, Window window) {
    Atom deleteWindow = internAtom(display, "WM_DELETE_WINDOW");
    XSetWMProtocols(display, window, &deleteWindow, 1);
}

// An empty icon, which netWmIconFromIco returns for unusable bytes, leaves the property as it was.
void setIcon(Display* display, Window window, const std::vector<unsigned long>& icon) {
    if (icon.empty()) return;
    XChangeProperty(display, window, internAtom(display, "_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));
}

bool isShellWindowClass(Display* display, Window window) {
    XClassHint hint {};
    if (!XGetClassHint(display, window, &hint)) return false;
    const bool shell = hint.res_class && (std::strcmp(hint.res_class, "gameClass") == 0 ||
                                          std::strcmp(hint.res_class, "SplashClass") == 0);
    // The two strings are separate Xlib allocations, so each is freed, and only after the
    // comparison is done.
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return shell;
}

bool windowManagerRunning(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, DefaultRootWindow(display), internAtom(display, "_NET_SUPPORTING_WM_CHECK"), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &remaining, &data);
    // A missing property also returns Success, with type None and a count of 0, so the status
    // alone proves nothing.
    const bool present = status == Success && type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return present;
}

namespace {

// The message goes to the root window but names the window it concerns in its window field. The
// two substructure masks are what deliver it to the window manager, which selects for them on the
// root.
void sendToRoot(Display* display, Window window, Atom type, const long (&values)[5]) {
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = values[i];
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

// Changes one state and leaves the others alone. Adding gives {1, atom, 0, 1, 0}, where the third
// value says there is no second state to change.
void changeState(Display* display, Window window, bool add, const char* state) {
    // _NET_WM_STATE_REMOVE 0, _NET_WM_STATE_ADD 1; source: an application.
    const long values[5] = {add ? 1 : 0, static_cast<long>(internAtom(display, state)), 0, 1, 0};
    sendToRoot(display, window, internAtom(display, "_NET_WM_STATE"), values);
}

void activateWindow(Display* display, Window window) {
    // A real time: window managers take an activation at time 0 for a buggy
    // client's (mutter says so and may leave the window inactive).
    const Time now = x11ServerTime(display);
    if (windowManagerRunning(display)) {
        // The values are the source (1, an application), the time, and 0 for no currently active
        // window of ours.
        const long values[5] = {1, static_cast<long>(now), 0, 0, 0};
        sendToRoot(display, window, internAtom(display, "_NET_ACTIVE_WINDOW"), values);
    } else {
        // With nobody to ask, the focus is set directly. The server ignores a time earlier than
        // the last focus change, and RevertToParent passes the focus to the parent if this window
        // stops being viewable.
        XSetInputFocus(display, window, RevertToParent, now);
    }
}

// The type and format are tested before the data is read, since the event is a union and its other
// members mean nothing for other events.
bool isCloseCommand(Display* display, const XEvent& event) {
    return event.type == ClientMessage && event.xclient.format == 32 &&
           event.xclient.message_type == internAtom(display, "WM_PROTOCOLS") &&
           static_cast<Atom>(event.xclient.data.l[0]) == internAtom(display, "WM_DELETE_WINDOW");
}

void setPlacementHints(Display* display, Window window, Rect placement) {
    XSizeHints hints {};
    // The US flags mark the values as the user's choice, which window managers tend to honour more
    // readily than a program's own.
    hints.flags = USPosition | USSize;
    hints.x = placement.left;
    hints.y = placement.top;
    hints.width = placement.width();
    hints.height = placement.height();
    XSetWMNormalHints(display, window, &hints);
}

void takeFocusWhenOffered(Display* display, Window window) {
    // Input False together with WM_TAKE_FOCUS selects this focus model. Without existing hints
    // only the protocol is added.
    if (XWMHints* hints = XGetWMHints(display, window)) {
        hints->flags |= InputHint;
        hints->input = False;
        XSetWMHints(display, window, hints);
        XFree(hints);
    }
    Atom* existing = nullptr;
    int count = 0;
    std::vector<Atom> protocols;
    // The current list is read back and extended, so that WM_DELETE_WINDOW stays in it.
    if (XGetWMProtocols(display, window, &existing, &count) && existing) {
        protocols.assign(existing, existing + count);
        XFree(existing);
    }
    protocols.push_back(internAtom(display, "WM_TAKE_FOCUS"));
    XSetWMProtocols(display, window, protocols.data(), static_cast<int>(protocols.size()));
}

// Writes time only when it returns true; otherwise the caller's value is untouched.
bool isFocusOffer(Display* display, const XEvent& event, Time& time) {
    if (event.type != ClientMessage || event.xclient.format != 32 ||
        event.xclient.message_type != internAtom(display, "WM_PROTOCOLS") ||
        static_cast<Atom>(event.xclient.data.l[0]) != internAtom(display, "WM_TAKE_FOCUS"))
        return false;
    time = static_cast<Time>(event.xclient.data.l[1]);
    return true;
}

// A Window is as wide as a long, so its address can be passed directly as one format 32 item.
void setUserTimeWindow(Display* display, Window window, Window userTimeWindow) {
    XChangeProperty(display, window, internAtom(display, "_NET_WM_USER_TIME_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&userTimeWindow), 1);
}
