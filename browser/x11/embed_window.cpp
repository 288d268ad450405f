#include "browser/x11/embed_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11embed {

namespace {

// A window that vanished between listing and asking must not end the shell.
int (*previousHandler)(Display*, XErrorEvent*) = nullptr;
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

class QuietErrors {
public:
    explicit QuietErrors(Display* display) : display_(display) {
        XSync(display_, False);
        previousHandler = XSetErrorHandler(ignoreErrors);
    }
    ~QuietErrors() {
        XSync(display_, False);
        XSetErrorHandler(previousHandler);
    }

private:
    Display* display_;
};

long windowPid(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && count == 1) pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

void search(Display* display, Window window, Atom pidAtom, int pid, int depth, Window& best, long& bestArea) {
    if (depth > 3) return;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        const Window child = children[i];
        if (windowPid(display, child, pidAtom) == pid) {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes(display, child, &attributes) && !(attributes.width <= 10 && attributes.height <= 10)) {
                const long area = static_cast<long>(attributes.width) * attributes.height;
                if (area > bestArea) {
                    best = child;
                    bestArea = area;
                }
            }
            continue;
        }
        // Under a window manager the client sits inside a frame window.
        search(display, child, pidAtom, pid, depth + 1, best, bestArea);
    }
    if (children) XFree(children);
}

} // namespace

std::uint64_t findBrowserWindow(_XDisplay* display, int pid) {
    if (!display || pid <= 0) return 0;
    QuietErrors quiet(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window best = 0;
    long bestArea = -1;
    search(display, DefaultRootWindow(display), pidAtom, pid, 0, best, bestArea);
    return best;
}

void embedInto(_XDisplay* display, std::uint64_t window, NativeWindow parent, Rect bounds) {
    if (!display || !window || !parent) return;
    QuietErrors quiet(display);
    const Window child = static_cast<Window>(window);
    XUnmapWindow(display, child);
    XSync(display, False);
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, child, CWOverrideRedirect, &attributes);
    XSetWindowBorderWidth(display, child, 0);
    XReparentWindow(display, child, static_cast<Window>(parent), 0, 0);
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
    if (children) XFree(children);
    return actualParent == static_cast<Window>(parent);
}

bool hasBounds(_XDisplay* display, std::uint64_t window, Rect bounds) {
    if (!display || !window) return false;
    QuietErrors quiet(display);
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, static_cast<Window>(window), &root, &x, &y, &width, &height, &border, &depth)) return false;
    return x == bounds.left && y == bounds.top && static_cast<int>(width) == bounds.right - bounds.left &&
           static_cast<int>(height) == bounds.bottom - bounds.top;
}

bool isMapped(_XDisplay* display, std::uint64_t window) {
    if (!display || !window) return false;
    QuietErrors quiet(display);
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display, static_cast<Window>(window), &attributes)) return false;
    return attributes.map_state != IsUnmapped;
}

void moveResize(_XDisplay* display, std::uint64_t window, Rect bounds) {
    if (!display || !window) return;
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    if (width <= 0 || height <= 0) return;
    QuietErrors quiet(display);
    XMoveResizeWindow(display, static_cast<Window>(window), bounds.left, bounds.top, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XFlush(display);
}

void setVisible(_XDisplay* display, std::uint64_t window, bool visible) {
    if (!display || !window) return;
    QuietErrors quiet(display);
    if (visible) XMapWindow(display, static_cast<Window>(window));
    else XUnmapWindow(display, static_cast<Window>(window));
    XFlush(display);
}

void focus(_XDisplay* display, std::uint64_t window) {
    if (!display || !window) return;
    QuietErrors quiet(display);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(display, static_cast<Window>(window), &attributes) && attributes.map_state == IsViewable)
        XSetInputFocus(display, static_cast<Window>(window), RevertToParent, CurrentTime);
    XFlush(display);
}

bool isFocusInOf(const void* event, NativeWindow window) {
    const XEvent& e = *static_cast<const XEvent*>(event);
    // Also when focus comes back from the child itself (detail NotifyInferior):
    // handing it on again makes no loop, as the parent then only loses focus.
    return e.type == FocusIn && e.xfocus.window == static_cast<Window>(window) && e.xfocus.mode != NotifyGrab &&
           e.xfocus.detail != NotifyPointer;
}

} // namespace x11embed
