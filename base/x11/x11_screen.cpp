#include "base/x11/x11_screen.h"

#include <X11/extensions/Xrandr.h>

namespace {

bool crtcRect(Display* display, XRRScreenResources* resources, RRCrtc crtc, Rect& rect) {
    if (!crtc) return false;
    XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, crtc);
    if (!info) return false;
    const bool usable = info->width > 0 && info->height > 0;
    if (usable) rect = rectAt(info->x, info->y, static_cast<int>(info->width), static_cast<int>(info->height));
    XRRFreeCrtcInfo(info);
    return usable;
}

}  // namespace

Rect primaryScreenRect(Display* display) {
    const int screen = DefaultScreen(display);
    Rect rect {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) return rect;
    const Window root = RootWindow(display, screen);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources) return rect;

    bool found = false;
    if (const RROutput primary = XRRGetOutputPrimary(display, root)) {
        if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, primary)) {
            found = crtcRect(display, resources, output->crtc, rect);
            XRRFreeOutputInfo(output);
        }
    }
    for (int i = 0; !found && i < resources->ncrtc; ++i)
        found = crtcRect(display, resources, resources->crtcs[i], rect);
    XRRFreeScreenResources(resources);
    return rect;
}
