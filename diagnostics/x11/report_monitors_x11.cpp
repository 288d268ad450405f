// The report's monitors on Linux: RandR 1.5 monitors, each with its own name
// and size; its first output's CRTC gives the refresh rate and its EDID the
// monitor's name; the depth is the bits per pixel of the root window's depth,
// and Xft.dpi (when the desktop sets it) the DPI behind the scale.
//
// The monitors are read on the thread that owns the shell's X connection and
// handed to the report worker, which makes no X call itself: libXext keeps
// one process-wide record of the displays using extensions, created on a
// display's first extension call and freed when the last registered display
// closes, with no lock around either. A worker opening and closing a display
// of its own while the main thread made its first RandR or Render call freed
// that record under the main thread, which then wrote into freed memory.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "diagnostics/linux/report_facts_linux.h"
#include "base/text.h"
#include "base/x11/x11_screen.h"

namespace {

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

std::uint32_t refreshHertz(const XRRScreenResources* resources, RRMode mode) {
    for (int i = 0; i < resources->nmode; ++i) {
        const XRRModeInfo& info = resources->modes[i];
        if (info.id != mode) continue;
        double lines = info.vTotal;
        if (info.modeFlags & RR_DoubleScan) lines *= 2;
        if (info.modeFlags & RR_Interlace) lines /= 2;
        if (info.hTotal == 0 || lines <= 0) return 0;
        return static_cast<std::uint32_t>(std::lround(info.dotClock / (info.hTotal * lines)));
    }
    return 0;
}

std::u16string outputMonitorName(Display* display, RROutput output) {
    const Atom edidAtom = XInternAtom(display, RR_PROPERTY_RANDR_EDID, True);
    if (edidAtom == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::u16string name;
    if (XRRGetOutputProperty(display, output, edidAtom, 0, 32, False, False, AnyPropertyType, &type, &format, &count,
                             &remaining, &data) == Success &&
        data) {
        if (format == 8) name = edidMonitorName(data, count);
        XFree(data);
    }
    return name;
}

// Read from the root window each time: XResourceManagerString keeps what the
// property held when the connection opened.
std::optional<std::uint32_t> desktopDpi(Display* display, Window root) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::uint32_t dpi = 0;
    if (XGetWindowProperty(display, root, XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING, &type, &format, &count,
                           &remaining, &data) == Success &&
        data) {
        if (format == 8) dpi = xftDpi(std::string_view(reinterpret_cast<const char*>(data), count));
        XFree(data);
    }
    return dpi ? std::optional<std::uint32_t>(dpi) : std::nullopt;
}

void describeMonitors(Display* display, std::vector<MonitorFacts>& monitors) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        major * 100 + minor < 105)
        return;

    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources) return;
    const std::uint32_t bits = bitsPerPixel(display, screen);
    const std::optional<std::uint32_t> dpi = desktopDpi(display, root);

    // The one monitor the windows cover is the primary one, chosen as the
    // windows choose it: the desktop may flag several (a monitor of its own
    // and the primary output's), or none.
    const Rect shellScreen = primaryScreenRect(display);
    int count = 0;
    XRRMonitorInfo* list = XRRGetMonitors(display, root, True, &count);
    const auto isShellScreen = [&](const XRRMonitorInfo& info) {
        return rectAt(info.x, info.y, info.width, info.height) == shellScreen;
    };
    int shellMonitor = -1;
    for (int i = 0; list && i < count && shellMonitor < 0; ++i)
        if (list[i].primary && isShellScreen(list[i])) shellMonitor = i;
    for (int i = 0; list && i < count && shellMonitor < 0; ++i)
        if (isShellScreen(list[i])) shellMonitor = i;

    for (int i = 0; list && i < count; ++i) {
        const XRRMonitorInfo& info = list[i];
        MonitorFacts monitor;
        monitor.primary = i == shellMonitor;
        // The monitor's own size: a desktop may split one output's picture
        // into several monitors.
        monitor.width = static_cast<std::uint32_t>(info.width);
        monitor.height = static_cast<std::uint32_t>(info.height);
        monitor.bitsPerPixel = bits;
        monitor.dpi = dpi;
        if (char* name = XGetAtomName(display, info.name)) {
            monitor.deviceName = fromUtf8(name);
            XFree(name);
        }
        if (info.noutput > 0) {
            if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, info.outputs[0])) {
                if (monitor.deviceName.empty())
                    monitor.deviceName =
                        fromUtf8(std::string_view(output->name, static_cast<std::size_t>(output->nameLen)));
                if (output->crtc != None) {
                    if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
                        monitor.refreshHertz = refreshHertz(resources, crtc->mode);
                        XRRFreeCrtcInfo(crtc);
                    }
                }
                XRRFreeOutputInfo(output);
            }
            monitor.name = outputMonitorName(display, info.outputs[0]);
        }
        monitors.push_back(std::move(monitor));
    }
    if (list) XRRFreeMonitors(list);
    XRRFreeScreenResources(resources);
}

struct PublishedMonitors {
    std::mutex lock;
    std::condition_variable published;
    bool ready = false;
    std::vector<MonitorFacts> monitors;
};

// Never destroyed: a late worker may still wait on it while the process ends.
PublishedMonitors& published() {
    static PublishedMonitors* slot = new PublishedMonitors;
    return *slot;
}

}  // namespace

std::vector<MonitorFacts> monitorsOf(Display* display) {
    std::vector<MonitorFacts> monitors;
    if (display) describeMonitors(display, monitors);
    return monitors;
}

void publishMonitors(std::vector<MonitorFacts> monitors) {
    PublishedMonitors& slot = published();
    const std::lock_guard<std::mutex> hold(slot.lock);
    slot.monitors = std::move(monitors);
    slot.ready = true;
    slot.published.notify_all();
}

std::vector<MonitorFacts> gatherMonitors() {
    PublishedMonitors& slot = published();
    std::unique_lock<std::mutex> hold(slot.lock);
    slot.published.wait_for(hold, std::chrono::milliseconds(kMonitorWaitMilliseconds), [&] { return slot.ready; });
    return slot.monitors;
}
