/*
 * Finds another process's browser window through Xlib, makes it a borderless child of a window of
 * the shell, and then places, shows, focuses and shields it. findBrowserWindow walks the window
 * tree down from the root and gives the number that the other calls take; embedInto does the
 * takeover, and isChildOf, hasBounds and isMapped tell whether it still holds. No window state is
 * kept here: the answers come from the X server each time, since the other process may change or
 * destroy its window at any moment. The requests run under QuietErrors, so a window that is gone
 * gives 0, false or no effect.
 */
#include "browser/x11/embed_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XF86keysym.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <initializer_list>

namespace x11embed {

namespace {

// A window that vanished between listing and asking must not end the shell.
int (*previousHandler)(Display*, XErrorEvent*) = nullptr;
int ignoreErrors(Display*, XErrorEvent*) {
    // Xlib ignores the value returned here; what counts is that the handler returns at all, where
    // the default one ends the process.
    return 0;
}

// Covers the requests made during its lifetime. X errors arrive some time after the request that
// caused them, so both ends wait for the server with XSync; without that an error could reach the
// wrong handler.
class QuietErrors {
public:
    explicit QuietErrors(Display* display) : display_(display) {
        // Errors of requests sent earlier still go to the handler that was set when they were
        // sent.
        XSync(display_, False);
        previousHandler = XSetErrorHandler(ignoreErrors);
    }
    ~QuietErrors() {
        // Brings in the errors of this scope's own requests while they are still ignored.
        XSync(display_, False);
        XSetErrorHandler(previousHandler);
    }

private:
    Display* display_;
};

// Gives -1 when the window carries no usable process id. That matches no search, as
// findBrowserWindow refuses ids of 0 and below.
long windowPid(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    // Success is also reported for a property that is absent or of another type; the type, format
    // and count checked below tell those cases apart.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit Linux, so the value is
        // read as an unsigned long and not as a 32-bit number.
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// Walks the tree depth first and carries the largest match so far in best and bestArea, which the
// caller must set before the first call.
void search(Display* display, Window window, Atom pidAtom, int pid, int depth, Window& best, long& bestArea) {
    // The root is searched at depth 0 and its children are looked at there, so windows down to
    // four levels below the root are considered.
    if (depth > 3) return;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // The window may have gone since its parent was listed; its branch is then skipped and the
    // walk goes on.
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        const Window child = children[i];
        if (windowPid(display, child, pidAtom) == pid) {
            XWindowAttributes attributes {};
            // Both sides must be small for a window to be passed over: 10 x 10 is, 1 x 600 is not.
            if (XGetWindowAttributes(display, child, &attributes) &&
                !(attributes.width <= 10 && attributes.height <= 10)) {
                const long area = static_cast<long>(attributes.width) * attributes.height;
                // Of two windows with the same area the one met first stays.
                if (area > bestArea) {
                    best = child;
                    bestArea = area;
                }
            }
            // The inside of a matching window is not searched, even when the window itself was too
            // small to count.
            continue;
        }
        // Under a window manager the client sits inside a frame window.
        search(display, child, pidAtom, pid, depth + 1, best, bestArea);
    }
    if (children) XFree(children);
}

}  // namespace

std::uint64_t findBrowserWindow(_XDisplay* display, int pid) {
    if (!display || pid <= 0) return 0;
    QuietErrors quiet(display);
    // False has the atom created if the server does not know it yet, so the lookups get a valid
    // one.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window best = 0;
    // Below any real area, so the first acceptable window is taken.
    long bestArea = -1;
    search(display, DefaultRootWindow(display), pidAtom, pid, 0, best, bestArea);
    return best;
}

// The order matters: the window is unmapped, freed from the window manager and reparented before
// it gets its bounds, and is mapped last, so it does not show up half prepared.
void embedInto(_XDisplay* display, std::uint64_t window, NativeWindow parent, Rect bounds) {
    if (!display || !window || !parent) return;
    QuietErrors quiet(display);
    const Window child = static_cast<Window>(window);
    XUnmapWindow(display, child);
    XSync(display, False);
    XSetWindowAttributes attributes {};
    // With override_redirect set, a window manager leaves the later map request alone and does not
    // frame the window again.
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, child, CWOverrideRedirect, &attributes);
    XSetWindowBorderWidth(display, child, 0);
    XReparentWindow(display, child, static_cast<Window>(parent), 0, 0);
    // Nothing is dropped onto the game from other programs: without XdndAware
    // a drag finds no target there, so the browser shows none of its drop
    // panels and opens nothing.
    XDeleteProperty(display, child, XInternAtom(display, "XdndAware", False));
    // Empty bounds change nothing here: the window then keeps its size at (0, 0) and is still
    // mapped below.
    moveResize(display, window, bounds);
    XMapWindow(display, child);
    XFlush(display);
}

bool isChildOf(_XDisplay* display, std::uint64_t window, NativeWindow parent) {
    if (!display || !window) return false;
    QuietErrors quiet(display);
    Window root = 0, actualParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, static_cast<Window>(window), &root, &actualParent, &children, &count)) return false;
    // The query allocates the child list even though only the parent is wanted.
    if (children) XFree(children);
    return actualParent == static_cast<Window>(parent);
}

bool hasBounds(_XDisplay* display, std::uint64_t window, Rect bounds) {
    if (!display || !window) return false;
    QuietErrors quiet(display);
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, static_cast<Window>(window), &root, &x, &y, &width, &height, &border, &depth))
        return false;
    // The position is relative to the parent and the size leaves out the border. Bounds of left
    // 10, top 20, right 110, bottom 70 match a window at (10, 20) of 100 x 50.
    return x == bounds.left && y == bounds.top && static_cast<int>(width) == bounds.right - bounds.left &&
           static_cast<int>(height) == bounds.bottom - bounds.top;
}

bool isMapped(_XDisplay* display, std::uint64_t window) {
    if (!display || !window) return false;
    QuietErrors quiet(display);
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display, static_cast<Window>(window), &attributes)) return false;
    // A mapped window under an unmapped ancestor is IsUnviewable, which counts as mapped here.
    return attributes.map_state != IsUnmapped;
}

void moveResize(_XDisplay* display, std::uint64_t window, Rect bounds) {
    if (!display || !window) return;
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    // X refuses a window size of 0, and a negative one would turn into a huge unsigned number.
    if (width <= 0 || height <= 0) return;
    QuietErrors quiet(display);
    XMoveResizeWindow(display, static_cast<Window>(window), bounds.left, bounds.top, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XFlush(display);
}

void setVisible(_XDisplay* display, std::uint64_t window, bool visible) {
    if (!display || !window) return;
    QuietErrors quiet(display);
    if (visible)
        XMapWindow(display, static_cast<Window>(window));
    else
        XUnmapWindow(display, static_cast<Window>(window));
    XFlush(display);
}

void focus(_XDisplay* display, std::uint64_t window) {
    if (!display || !window) return;
    QuietErrors quiet(display);
    XWindowAttributes attributes {};
    // Focusing a window that is not viewable is an X error. It can still stop being viewable
    // between this check and the request, which QuietErrors covers.
    if (XGetWindowAttributes(display, static_cast<Window>(window), &attributes) && attributes.map_state == IsViewable)
        XSetInputFocus(display, static_cast<Window>(window), RevertToParent, CurrentTime);
    XFlush(display);
}

void grabBrowserShortcuts(_XDisplay* display, std::uint64_t window, bool developerKeys) {
    if (!display || !window) return;
    QuietErrors quiet(display);
    const Window target = static_cast<Window>(window);
    // Num Lock and Caps Lock change nothing to the browser: each shortcut is
    // taken with each combination of them.
    constexpr unsigned locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    // A passive grab sends the key to the shell's connection instead of the browser's window. The
    // async modes keep keyboard and pointer events flowing meanwhile.
    const auto grab = [&](int keycode, unsigned modifiers) {
        for (const unsigned lock : locks)
            XGrabKey(display, keycode, modifiers | lock, target, False, GrabModeAsync, GrabModeAsync);
    };
    const auto release = [&](KeySym symbol, unsigned modifiers) {
        const int keycode = XKeysymToKeycode(display, symbol);
        // Keycode 0 means that the keyboard has no such key, but it is also the value of AnyKey:
        // passed on, it would give back all keys with these modifiers.
        if (!keycode) return;
        for (const unsigned lock : locks) XUngrabKey(display, keycode, modifiers | lock, target);
    };
    // Every Control and Alt shortcut: the game uses none, and the browser has
    // too many (new windows and tabs, closing, printing, saving, finding,
    // zoom, history) for a list to stay complete.
    constexpr unsigned held[] = {ControlMask,          ControlMask | ShiftMask, Mod1Mask,
                                 Mod1Mask | ShiftMask, ControlMask | Mod1Mask,  ControlMask | Mod1Mask | ShiftMask};
    // Six modifier sets with four lock states each make 24 grabs.
    for (const unsigned modifiers : held) grab(AnyKey, modifiers);
    constexpr KeySym bare[] = {
        XK_F3,       XK_F5,          XK_F6,         XK_F7,           XK_F10,        XK_F11,           XK_F12,
        XF86XK_Back, XF86XK_Forward, XF86XK_Reload, XF86XK_HomePage, XF86XK_Search, XF86XK_Favorites, XF86XK_Stop};
    // The test for 0 is essential: as AnyKey it would grab the whole keyboard without modifiers,
    // and typing would no longer reach the page.
    for (const KeySym symbol : bare)
        if (const int keycode = XKeysymToKeycode(display, symbol)) {
            grab(keycode, 0);
            grab(keycode, ShiftMask);
        }
    // Shift+Esc opens the browser's task manager.
    if (const int keycode = XKeysymToKeycode(display, XK_Escape)) grab(keycode, ShiftMask);
    // Must come after the grabs above, since it cuts single keys out of them: F12, and
    // Control+Shift with I, J or C. A later call without developerKeys takes them again.
    if (developerKeys) {
        release(XK_F12, 0);
        for (const KeySym symbol : {XK_i, XK_j, XK_c}) release(symbol, ControlMask | ShiftMask);
    }
    XFlush(display);
}

// event must point to an XEvent. The type is tested first, as the xfocus fields mean something for
// focus events only. Focus changes caused by a keyboard grab, or reported just because the pointer
// is in the window, do not count.
bool isFocusInOf(const void* event, NativeWindow window) {
    const XEvent& e = *static_cast<const XEvent*>(event);
    // Also when focus comes back from the child itself (detail NotifyInferior):
    // handing it on again makes no loop, as the parent then only loses focus.
    return e.type == FocusIn && e.xfocus.window == static_cast<Window>(window) && e.xfocus.mode != NotifyGrab &&
           e.xfocus.detail != NotifyPointer;
}

}  // namespace x11embed
