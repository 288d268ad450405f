// The report's monitors on Linux: RandR 1.5 monitors over the worker's own X
// connection. Each monitor's first output gives the device name, its CRTC
// the current mode and its EDID the monitor's name; the depth is the bits
// per pixel of the root window's depth, and Xft.dpi (when the desktop sets
// it) the DPI behind the scale. No display: no monitors.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>

#include "diagnostics/report_facts_linux.h"
#include "base/text.h"

namespace {

// Depth counts the significant bits of a pixel, the pixmap format the bits it takes in memory:
// depth 24 is commonly stored in 32. The depth itself is the answer when the server gives no list
// or no entry matches.
std::uint32_t bitsPerPixel(Display* display, int screen) {
    const int depth = DefaultDepth(display, screen);
    int count = 0;
    std::uint32_t bits = static_cast<std::uint32_t>(depth);
    if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth) bits = static_cast<std::uint32_t>(formats[i].bits_per_pixel);
        XFree(formats);
    }
    return bits;
}

// Refresh is the dot clock divided by the pixels of a whole frame, blanking included: 148500000 /
// (2200 * 1125) gives 60. The result is rounded, so 59.94 also reads 60, and a mode id absent from
// the resources gives 0.
std::uint32_t refreshHertz(const XRRScreenResources* resources, RRMode mode) {
    for (int i = 0; i < resources->nmode; ++i) {
        const XRRModeInfo& info = resources->modes[i];
        if (info.id != mode) continue;
        double lines = info.vTotal;
        // Double scan sends each line twice; interlace sends half the lines per field, so 1125
        // becomes 562.5. That is why lines is a double.
        if (info.modeFlags & RR_DoubleScan) lines *= 2;
        if (info.modeFlags & RR_Interlace) lines /= 2;
        // Modes can carry zero totals, which would otherwise divide by zero.
        if (info.hTotal == 0 || lines <= 0) return 0;
        return static_cast<std::uint32_t>(std::lround(info.dotClock / (info.hTotal * lines)));
    }
    return 0;
}

std::u16string outputMonitorName(Display* display, RROutput output) {
    // True looks the atom up without creating it; None means that nothing on this server has
    // defined the property.
    const Atom edidAtom = XInternAtom(display, RR_PROPERTY_RANDR_EDID, True);
    if (edidAtom == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::u16string name;
    // The length is in 32-bit units: 32 of them are 128 bytes, the EDID base block.
    if (XRRGetOutputProperty(display, output, edidAtom, 0, 32, False, False, AnyPropertyType, &type, &format, &count,
                             &remaining, &data) == Success &&
        data) {
        // Only with format 8 is count a number of bytes. The data is freed whatever the format.
        if (format == 8) name = edidMonitorName(data, count);
        XFree(data);
    }
    return name;
}

std::optional<std::uint32_t> desktopDpi(Display* display) {
    // The string belongs to the display connection and must not be freed here.
    const char* resources = XResourceManagerString(display);
    if (!resources) return std::nullopt;
    const std::uint32_t dpi = xftDpi(resources);
    return dpi ? std::optional<std::uint32_t>(dpi) : std::nullopt;
}

void describeMonitors(Display* display, std::vector<MonitorFacts>& monitors) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // The version folds into one number, 1.5 becoming 105; XRRGetMonitors needs at least that.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        major * 100 + minor < 105)
        return;

    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources) return;
    const std::uint32_t bits = bitsPerPixel(display, screen);
    const std::optional<std::uint32_t> dpi = desktopDpi(display);

    int count = 0;
    // True asks for active monitors only. A null list skips the loop, and the resources are still
    // freed.
    XRRMonitorInfo* list = XRRGetMonitors(display, root, True, &count);
    for (int i = 0; list && i < count; ++i) {
        const XRRMonitorInfo& info = list[i];
        MonitorFacts monitor;
        monitor.primary = info.primary;
        // This size stands unless the first output has a readable CRTC, whose size then replaces
        // it.
        monitor.width = static_cast<std::uint32_t>(info.width);
        monitor.height = static_cast<std::uint32_t>(info.height);
        monitor.bitsPerPixel = bits;
        monitor.dpi = dpi;
        // The monitor's own name is the fallback for when no output information can be had.
        if (char* name = XGetAtomName(display, info.name)) {
            monitor.deviceName = fromUtf8(name);
            XFree(name);
        }
        if (info.noutput > 0) {
            if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, info.outputs[0])) {
                monitor.deviceName = fromUtf8(std::string_view(output->name, static_cast<std::size_t>(output->nameLen)));
                if (output->crtc != None) {
                    if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
                        monitor.width = crtc->width;
                        monitor.height = crtc->height;
                        monitor.refreshHertz = refreshHertz(resources, crtc->mode);
                        XRRFreeCrtcInfo(crtc);
                    }
                }
                XRRFreeOutputInfo(output);
            }
            // Asked outside the block above, so the EDID name is tried even when the output
            // information fails.
            monitor.name = outputMonitorName(display, info.outputs[0]);
        }
        monitors.push_back(std::move(monitor));
    }
    if (list) XRRFreeMonitors(list);
    XRRFreeScreenResources(resources);
}

}  // namespace

std::vector<MonitorFacts> gatherMonitors() {
    std::vector<MonitorFacts> monitors;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return monitors;
    // The connection must stay open until this returns, as the lists and strings read inside come
    // from it.
    describeMonitors(display, monitors);
    XCloseDisplay(display);
    return monitors;
}
