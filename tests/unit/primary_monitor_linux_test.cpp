// The primary monitor as the desktop defines it, on a real X server: the
// RandR 1.5 monitors a dock or a driver sets up over one wide output, and the
// report naming the monitor the windows cover.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "base/x11/x11_screen.h"
#include "diagnostics/linux/report_facts_linux.h"
#include "unit/support/private_x_server.h"

namespace {

// One monitor to define on the server. The rect is in pixels of the whole screen, and the name
// becomes an X atom.
struct MonitorSetting {
    const char* name;
    Rect rect;
    bool primary;
    bool holdsOutput;  // the screen's one output belongs to this monitor
};

struct MonitorCase {
    const char* what;
    std::vector<MonitorSetting> monitors;
    bool primaryOutput;  // the output is RandR's primary output
    Rect expected;
    const char* reportedName;
};

class PrimaryMonitor : public ::testing::Test {
protected:
    // Connecting is retried up to 50 times, 100 ms apart, so a server that does not take
    // connections yet gets about five seconds before the test gives up.
    void SetUp() override {
        server_ = startPrivateXServer(3840, 1080);
        ASSERT_FALSE(server_.display.empty()) << "Xvfb did not start";
        for (int attempt = 0; attempt < 50 && !display_; ++attempt) {
            display_ = XOpenDisplay(server_.display.c_str());
            if (!display_) usleep(100 * 1000);
        }
        ASSERT_NE(display_, nullptr) << "no connection to Xvfb " << server_.display;
    }

    // This also runs after a failed assertion in SetUp, so display_ may still be null. The
    // connection is closed while the server is up, because closing talks to the server and Xlib
    // ends the process when a connection breaks.
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
        stopPrivateXServer(server_);
    }

    // What `xrandr --setmonitor` and `xrandr --output --primary` do.
    void setUp(const MonitorCase& setting) {
        const Window root = DefaultRootWindow(display_);
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display_, root);
        // The cases give the output to one monitor at most, which fits only a screen with a single
        // output.
        ASSERT_TRUE(resources && resources->noutput == 1);
        // The output's id is copied out here because the list it comes from is freed on the next
        // line.
        RROutput output = resources->outputs[0];
        XRRFreeScreenResources(resources);
        // Deleting a monitor that is not there is an error; a fresh case
        // starts from none of them.
        XSync(display_, False);
        // The handler counts for the whole process, and Xlib's own one ends it on an error. Errors
        // arrive late, so the sync before this line hands older ones to the previous handler, and
        // the sync after the deletions brings theirs in while they are still ignored.
        const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // These are the monitor names the cases use. A case with another name needs it added here,
        // or its monitor stays for the cases that follow on the same server.
        for (const char* old : {"L", "R"}) XRRDeleteMonitor(display_, root, XInternAtom(display_, old, False));
        XSync(display_, False);
        XSetErrorHandler(previous);
        // None takes back the primary output that an earlier case may have set.
        XRRSetOutputPrimary(display_, root, setting.primaryOutput ? output : None);
        // Monitors are defined in the order of the list, and one case depends on it: with nothing
        // primary, R is expected because it is defined first, although L lies further left.
        for (const MonitorSetting& monitor : setting.monitors) {
            XRRMonitorInfo* info = XRRAllocateMonitor(display_, monitor.holdsOutput ? 1 : 0);
            info->name = XInternAtom(display_, monitor.name, False);
            info->primary = monitor.primary;
            info->x = monitor.rect.left;
            info->y = monitor.rect.top;
            info->width = monitor.rect.width();
            info->height = monitor.rect.height();
            // Pixels to millimetres: an inch is 25.4 mm and 96 pixels, so the factor is 254 / 960.
            // 1920 pixels give 508 mm, and 1080 give 285 after the integer division.
            info->mwidth = monitor.rect.width() * 254 / 960;  // 96 DPI
            info->mheight = monitor.rect.height() * 254 / 960;
            // Room for an output exists only when one was asked for in XRRAllocateMonitor above,
            // so the two conditions must stay the same.
            if (monitor.holdsOutput) info->outputs[0] = output;
            XRRSetMonitor(display_, root, info);
            XRRFreeMonitors(info);
        }
        // Waits until the server has handled the requests, so an error in them shows up here and
        // not during the checks.
        XSync(display_, False);
    }

    Display* display_ = nullptr;
    PrivateXServer server_;
};

// The two halves meet at x = 1920 and together fill the 3840x1080 screen that SetUp starts. A
// change of that size has to be made here too.
const Rect kLeft = rectAt(0, 0, 1920, 1080);
const Rect kRight = rectAt(1920, 0, 1920, 1080);
const Rect kWhole = rectAt(0, 0, 3840, 1080);

// The cases run one after another on one server, each starting with setUp. Where no monitor is
// primary but the output is, the answer is the whole screen under the name "screen", since neither
// half holds the output.
TEST_F(PrimaryMonitor, WindowsAndReportCoverTheDesktopsPrimaryMonitor) {
    const MonitorCase cases[] = {
        {"primary on the right, holding the output",
         {{"L", kLeft, false, false}, {"R", kRight, true, true}},
         true,
         kRight,
         "R"},
        {"primary on the right, the output's own monitor also primary",
         {{"L", kLeft, false, false}, {"R", kRight, true, false}},
         true,
         kRight,
         "R"},
        {"primary on the left, holding the output",
         {{"L", kLeft, true, true}, {"R", kRight, false, false}},
         true,
         kLeft,
         "L"},
        {"primary on the left, no primary output",
         {{"R", kRight, false, false}, {"L", kLeft, true, false}},
         false,
         kLeft,
         "L"},
        {"no monitor primary: the primary output",
         {{"L", kLeft, false, false}, {"R", kRight, false, false}},
         true,
         kWhole,
         "screen"},
        {"nothing primary: the desktop's first monitor",
         {{"R", kRight, false, true}, {"L", kLeft, false, false}},
         false,
         kRight,
         "R"},
        {"no monitors of the desktop's own", {}, true, kWhole, "screen"},
    };
    for (const MonitorCase& setting : cases) {
        SCOPED_TRACE(setting.what);
        setUp(setting);
        EXPECT_EQ(primaryScreenRect(display_), setting.expected);

        // The report reads its monitors separately from primaryScreenRect, so both are held
        // against the same expectation.
        const std::vector<MonitorFacts> monitors = monitorsOf(display_);
        std::vector<std::string> primaries;
        for (const MonitorFacts& monitor : monitors) {
            if (!monitor.primary) continue;
            primaries.push_back(toUtf8(monitor.deviceName));
            EXPECT_EQ(monitor.width, static_cast<std::uint32_t>(setting.expected.width()));
            EXPECT_EQ(monitor.height, static_cast<std::uint32_t>(setting.expected.height()));
        }
        // Comparing the whole list also catches a report with no primary monitor or with more than
        // one.
        EXPECT_EQ(primaries, std::vector<std::string> {setting.reportedName});
    }
}

}  // namespace
