/*
 * Asks RandR for the rectangle, starting from the whole X screen, which stays the answer when the
 * extension or its resources are missing. The helpers give an empty optional where they find
 * nothing usable, so the choice falls through to the next source. Each RandR reply is freed by the
 * function that asked for it, once its numbers are copied out.
 */
#include "base/x11/x11_screen.h"

#include <X11/extensions/Xrandr.h>

#include <optional>
#include <utility>

namespace {

std::optional<Rect> crtcRect(Display* display, XRRScreenResources* resources, RRCrtc crtc) {
    // An output that is switched off names CRTC 0, and a CRTC without a mode has no size; neither
    // gives a rectangle.
    if (!crtc) return std::nullopt;
    XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, crtc);
    if (!info) return std::nullopt;
    std::optional<Rect> rect;
    if (info->width > 0 && info->height > 0)
        rect = rectAt(info->x, info->y, static_cast<int>(info->width), static_cast<int>(info->height));
    XRRFreeCrtcInfo(info);
    return rect;
}

std::optional<Rect> primaryOutputRect(Display* display, Window root, XRRScreenResources* resources) {
    std::optional<Rect> rect;
    if (const RROutput primary = XRRGetOutputPrimary(display, root)) {
        if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, primary)) {
            rect = crtcRect(display, resources, output->crtc);
            XRRFreeOutputInfo(output);
        }
    }
    return rect;
}

// The desktop's monitor flagged primary, else its first; none before RandR
// 1.5 or without monitors.
std::optional<std::pair<Rect, bool>> desktopMonitor(Display* display, Window root) {
    int major = 0, minor = 0;
    // Version 1.5 becomes 105 and passes; 1.4 becomes 104 and ends here, as the monitor request
    // came with 1.5.
    if (!XRRQueryVersion(display, &major, &minor) || major * 100 + minor < 105) return std::nullopt;
    int count = 0;
    XRRMonitorInfo* list = XRRGetMonitors(display, root, True, &count);
    std::optional<std::pair<Rect, bool>> found;
    for (int i = 0; list && i < count; ++i) {
        const XRRMonitorInfo& info = list[i];
        if (info.width <= 0 || info.height <= 0) continue;
        // The first monitor with a size holds the place until a primary one takes it; after that
        // none does.
        if (!found || (info.primary && !found->second))
            found = std::pair(rectAt(info.x, info.y, info.width, info.height), info.primary != 0);
    }
    if (list) XRRFreeMonitors(list);
    return found;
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

    const std::optional<Rect> primaryOutput = primaryOutputRect(display, root, resources);
    const std::optional<std::pair<Rect, bool>> monitor = desktopMonitor(display, root);
    std::optional<Rect> found;
    // A monitor that is merely first gives way to the primary output.
    if (monitor && (monitor->second || !primaryOutput))
        found = monitor->first;
    else
        found = primaryOutput;
    // Searches only when both sources came up empty, and before the free, since crtcs belongs to
    // resources.
    for (int i = 0; !found && i < resources->ncrtc; ++i) found = crtcRect(display, resources, resources->crtcs[i]);
    XRRFreeScreenResources(resources);
    return found ? *found : rect;
}
