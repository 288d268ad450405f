// Drags one text/uri-list item (a link) from a window of its own onto
// whatever XDND-aware window lies under a screen point, as a file manager or
// another browser does: XdndEnter, XdndPosition along a path from the first
// point to the second, a hold there, then XdndDrop (or XdndLeave). The data
// is handed over when the target asks for it.
//
// usage: xdnd_drag FROM_X FROM_Y TO_X TO_Y HOLD_MS drop|leave URL
// Prints "holding" when it has reached the second point, "target none" when
// no window there takes drops, and "accepted <0|1>" for the last status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

Display* display = nullptr;
Window source = 0;
Atom aware, enter, position, status, leave, drop, finished, selection, actionCopy, uriList;
std::string payload;
bool lastAccepted = false;

// The deepest window under the point that carries XdndAware on its way down.
Window awareWindowAt(int x, int y) {
    Window root = DefaultRootWindow(display), at = root, found = 0;
    for (;;) {
        Window child = 0;
        int cx = 0, cy = 0;
        if (!XTranslateCoordinates(display, root, at, x, y, &cx, &cy, &child)) break;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (at != root &&
            XGetWindowProperty(display, at, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
                Success &&
            data) {
            if (count) found = at;
            XFree(data);
        }
        if (!child) break;
        at = child;
    }
    return found;
}

void sendTo(Window target, Atom type, long l1, long l2, long l3, long l4) {
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// Answers what comes in for up to ms: requests for the data, the target's
// status and its end of the drop. True when the awaited message came.
bool serve(unsigned ms, Atom awaited) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(display)) {
            XEvent event {};
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) {
                XSelectionRequestEvent& request = event.xselectionrequest;
                XEvent reply {};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                reply.xselection.property = None;
                if (request.property != None) {
                    XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(payload.data()),
                                    static_cast<int>(payload.size()));
                    reply.xselection.property = request.property;
                }
                XSendEvent(display, request.requestor, False, NoEventMask, &reply);
                XFlush(display);
            } else if (event.type == ClientMessage) {
                if (event.xclient.message_type == status) lastAccepted = (event.xclient.data.l[1] & 1) != 0;
                if (event.xclient.message_type == awaited) return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: xdnd_drag FROM_X FROM_Y TO_X TO_Y HOLD_MS drop|leave URL\n");
        return 2;
    }
    const int fromX = std::atoi(argv[1]), fromY = std::atoi(argv[2]);
    const int toX = std::atoi(argv[3]), toY = std::atoi(argv[4]);
    const unsigned holdMs = static_cast<unsigned>(std::atoi(argv[5]));
    const bool dropAtEnd = std::strcmp(argv[6], "drop") == 0;
    payload = std::string(argv[7]) + "\r\n";
    display = XOpenDisplay(nullptr);
    if (!display) return 1;
    aware = XInternAtom(display, "XdndAware", False);
    enter = XInternAtom(display, "XdndEnter", False);
    position = XInternAtom(display, "XdndPosition", False);
    status = XInternAtom(display, "XdndStatus", False);
    leave = XInternAtom(display, "XdndLeave", False);
    drop = XInternAtom(display, "XdndDrop", False);
    finished = XInternAtom(display, "XdndFinished", False);
    selection = XInternAtom(display, "XdndSelection", False);
    actionCopy = XInternAtom(display, "XdndActionCopy", False);
    uriList = XInternAtom(display, "text/uri-list", False);
    source = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, selection, source, CurrentTime);

    const Window target = awareWindowAt(toX, toY);
    if (!target) {
        std::printf("target none\n");
        return 0;
    }
    sendTo(target, enter, 5L << 24, static_cast<long>(uriList), 0, 0);
    constexpr int kSteps = 20;
    for (int step = 0; step <= kSteps; ++step) {
        const int x = fromX + (toX - fromX) * step / kSteps, y = fromY + (toY - fromY) * step / kSteps;
        sendTo(target, position, 0, (static_cast<long>(x) << 16) | y, CurrentTime, static_cast<long>(actionCopy));
        serve(200, status);
    }
    std::printf("holding\n");
    std::fflush(stdout);
    // A target shows what it shows for as long as positions keep coming.
    const auto holdEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
    while (std::chrono::steady_clock::now() < holdEnd) {
        sendTo(target, position, 0, (static_cast<long>(toX) << 16) | toY, CurrentTime, static_cast<long>(actionCopy));
        serve(100, status);
    }
    std::printf("accepted %d\n", lastAccepted ? 1 : 0);
    if (dropAtEnd) {
        sendTo(target, drop, 0, CurrentTime, 0, 0);
        serve(2000, finished);
    } else {
        sendTo(target, leave, 0, 0, 0, 0);
    }
    XCloseDisplay(display);
    return 0;
}
