/*
 * Reads the desktop's dpi setting and the monitor's physical width and hands them to the shared
 * scale formulas. The picture scale takes its pixels and millimetres by the same rectangle, so
 * both describe one monitor. A null display gives 1.0 before the server is asked.
 */
#include "base/x11/x11_screen_scale.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <string_view>

#include "base/geometry.h"
#include "base/screen_scale.h"
#include "base/x11/x11_screen.h"

namespace {

// The physical width of the monitor the windows cover; 0 where unknown.
int primaryMonitorMillimetres(Display* display, Rect screen) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        major * 100 + minor < 105)
        return 0;
    int count = 0, millimetres = 0;
    XRRMonitorInfo* list = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    // Matches the exact rectangle, so a screen that equals no monitor, as one taken from an output
    // may, leaves 0; a match that reports 0 mm lets the search go on.
    for (int i = 0; list && i < count && !millimetres; ++i)
        if (rectAt(list[i].x, list[i].y, list[i].width, list[i].height) == screen) millimetres = list[i].mwidth;
    if (list) XRRFreeMonitors(list);
    return millimetres;
}

}  // namespace

std::optional<double> desktopDpiSetting(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::optional<double> dpi;
    // The length counts 32-bit units, so 1 << 20 allows 4 MB.
    if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING,
                           &type, &format, &count, &remaining, &data) == Success &&
        data) {
        // With format 8, count is in bytes; a missing property leaves data null and the result
        // empty.
        if (format == 8) dpi = xftDpiSetting(std::string_view(reinterpret_cast<const char*>(data), count));
        XFree(data);
    }
    return dpi;
}

double screenDesktopScale(Display* display) {
    return display ? desktopScale(desktopDpiSetting(display)) : 1.0;
}

double screenPictureScale(Display* display) {
    if (!display) return 1.0;
    const Rect screen = primaryScreenRect(display);
    return pictureScale(desktopDpiSetting(display), screen.width(), primaryMonitorMillimetres(display, screen));
}
