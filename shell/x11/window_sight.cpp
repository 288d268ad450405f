/*
 * Decides whether a window can be seen from the caller's mapped flag first, then from two
 * properties read off the server. Either property is enough, and a missing one counts as no sign
 * of hiding.
 */
#include "shell/x11/window_sight.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <vector>

#include "shell/x11/x11_window_properties.h"

namespace {

// The property's 32-bit values (at most the first max of them).
std::vector<long> longValues(Display* display, Window window, Atom property, Atom type, long max) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, property, 0, max, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data) {
        // Xlib hands over format 32 items as longs, even where a long has 64 bits, so the count is
        // in longs.
        if (format == 32) values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        XFree(data);
    }
    return values;
}

}  // namespace

bool windowOutOfSight(Display* display, Window window, bool mapped) {
    if (!mapped) return true;
    const Atom wmState = internAtom(display, "WM_STATE");
    // WM_STATE is also the property's own type; its first value is the state.
    const std::vector<long> state = longValues(display, window, wmState, wmState, 2);
    if (!state.empty() && state[0] == IconicState) return true;
    const Atom hidden = internAtom(display, "_NET_WM_STATE_HIDDEN");
    for (const long atom : longValues(display, window, internAtom(display, "_NET_WM_STATE"), XA_ATOM, 32))
        if (static_cast<Atom>(atom) == hidden) return true;
    return false;
}
