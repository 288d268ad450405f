/*
 * Changes a private window's property and blocks until the matching notice comes back, with one
 * static clock telling both the request and the predicate which window and property to use.
 */
#include "base/x11/x11_server_time.h"

#include <X11/Xatom.h>

namespace {

struct ClockWindow {
    Display* display = nullptr;
    Window window = 0;
    Atom property = None;
};

Bool isClockTick(Display*, XEvent* event, XPointer arg) {
    const auto* clock = reinterpret_cast<const ClockWindow*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == clock->window &&
           event->xproperty.atom == clock->property;
}

}  // namespace

Time x11ServerTime(Display* display) {
    if (!display) return CurrentTime;
    // One unmapped input-only window per connection, kept for the run.
    static ClockWindow clock;
    if (clock.display != display) {
        XSetWindowAttributes attributes {};
        // Without this mask the server sends this client no notice, and XIfEvent below would wait
        // forever.
        attributes.event_mask = PropertyChangeMask;
        clock.display = display;
        clock.window = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                     CWEventMask, &attributes);
        clock.property = XInternAtom(display, "_QUILLORA_CLOCK", False);
    }
    // Appending zero bytes leaves the property empty yet still raises PropertyNotify, so repeated
    // calls store nothing.
    XChangeProperty(display, clock.window, clock.property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XIfEvent(display, &event, isClockTick, reinterpret_cast<XPointer>(&clock));
    return event.xproperty.time;
}
