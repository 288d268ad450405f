/*
 * Checks the Linux side of the system report with three kinds of input: fixed strings and bytes
 * for the parsers, a made-up sysfs tree in the temporary directory, and the running machine
 * itself. The monitor tests use a fixture that starts a private X server, points DISPLAY at it and
 * holds one connection open throughout. Monitors are read over that connection and published
 * before the report is built, because building the report must not connect to X. DISPLAY belongs
 * to the whole process, so tests that change it also put it back.
 */
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "unit/support/in_order.h"
#include "unit/support/private_x_server.h"
#include "diagnostics/report_builder.h"
#include "diagnostics/linux/report_facts_linux.h"
#include "diagnostics/system_report.h"
#include "base/text.h"

namespace {

TEST(ReportFactsLinux, LocaleNamesBecomeBcp47Tags) {
    // The codeset after the dot is dropped and the underscore becomes a hyphen. Of the modifiers,
    // "@euro" vanishes, while "@latin" turns into a script subtag between language and region.
    // "C", "POSIX" and an empty name stand for no language and give an empty tag.
    const std::pair<const char*, std::u16string> cases[] = {
        {"en_US.UTF-8", u"en-US"},
        {"de_DE", u"de-DE"},
        {"pt_BR.utf8@euro", u"pt-BR"},
        {"sr_RS@latin", u"sr-Latn-RS"},
        {"fr", u"fr"},
        {"C.UTF-8", u""},
        {"POSIX", u""},
        {"", u""},
    };
    for (const auto& [posix, tag] : cases) EXPECT_EQ(toUtf8(bcp47LocaleName(posix)), toUtf8(tag)) << posix;
}

TEST(ReportFactsLinux, KernelReleaseGivesTheBuildNumbers) {
    struct Case {
        const char* release;
        std::uint32_t major, minor, build, revision;
    };
    // The revision is the number directly after the first hyphen: 18 in "6.1.0-18-amd64", but 0 in
    // "6.18.44-fc-v3296", where letters follow it. Parts that are absent count as 0.
    const Case cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0, 18},
        {"6.18.44-fc-v3296", 6, 18, 44, 0},
        {"5.15.0-1057-azure", 5, 15, 0, 1057},
        {"6.7", 6, 7, 0, 0},
        {"garbage", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A new object for each row, so numbers parsed from the previous release cannot carry
        // over.
        OsFacts os;
        parseKernelRelease(c.release, os);
        EXPECT_EQ(os.major, c.major) << c.release;
        EXPECT_EQ(os.minor, c.minor) << c.release;
        EXPECT_EQ(os.build, c.build) << c.release;
        EXPECT_EQ(os.updateRevision, c.revision) << c.release;
    }
}

TEST(ReportFactsLinux, SysfsCpuListsAndXResourcesAreRead) {
    // Ranges include both ends: "0,2-3,8-11" is 1 + 2 + 4 = 7. The newline that ends a sysfs file
    // must not disturb the count.
    EXPECT_EQ(countCpuList("0-15\n"), 16u);
    EXPECT_EQ(countCpuList("0,2-3,8-11"), 7u);
    EXPECT_EQ(countCpuList("5"), 1u);
    EXPECT_EQ(countCpuList(""), 0u);

    // The key is found among other resources, after a tab or a space. 0 means that no Xft.dpi
    // entry exists, and 120.5 yields the whole number 120.
    EXPECT_EQ(xftDpi("*customization:\t-color\nXft.dpi:\t144\nXft.antialias:\t1\n"), 144u);
    EXPECT_EQ(xftDpi("Xft.dpi: 120.5"), 120u);
    EXPECT_EQ(xftDpi("Xcursor.size:\t24\n"), 0u);
}

TEST(ReportFactsLinux, EdidGivesTheMonitorNameDescriptor) {
    // The remaining bytes are zero, the checksum at byte 127 included. It does not match the
    // contents, so the name has to be found without a valid checksum.
    unsigned char edid[128] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    // Descriptor 2: serial number (0xFF), descriptor 3: the name (0xFC).
    const unsigned char serial[18] = {0, 0, 0, 0xFF, 0, '1', '2', '3', '\n'};
    // The tag is byte 3 and the text starts at byte 5. The newline ends the text, so the space
    // after it is padding and not part of the name.
    const unsigned char name[18] = {0, 0, 0, 0xFC, 0, 'D', 'E', 'L', 'L', ' ', 'U', '2', '7', '2', '0', 'Q', '\n', ' '};
    // Descriptors are 18 bytes long and start at bytes 54, 72, 90 and 108. With just the serial
    // number in place the result must be empty, not "123".
    std::copy(serial, serial + 18, edid + 72);
    EXPECT_EQ(edidMonitorName(edid, sizeof edid), u"");
    // This fills bytes 90 to 107. A length of 100 therefore ends inside the descriptor, and the
    // result must be empty instead of a partial name.
    std::copy(name, name + 18, edid + 90);
    EXPECT_EQ(toUtf8(edidMonitorName(edid, sizeof edid)), "DELL U2720Q");
    // A block cut before the descriptor has no name.
    EXPECT_EQ(edidMonitorName(edid, 100), u"");
}

namespace fs = std::filesystem;

// Creates the missing parent directories, so naming a deep path is enough to build that branch of
// the tree. The temporary stream closes at the end of its statement, so the text is on disk before
// anything reads it.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A laptop's sysfs: the integrated GPU is the boot display, a discrete
// NVIDIA card with the vendor's module, an AMD card that reports its memory,
// and an audio function that is no display adapter.
TEST(ReportFactsLinux, PciDisplayAdaptersComeFromSysfs) {
    // The process id keeps parallel runs apart. Leftovers under the same id are removed first,
    // because create_symlink throws when the link already exists.
    const fs::path root = fs::temp_directory_path() / ("report-sysfs-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path devices = root / "sys/bus/pci/devices";
    // Builds one PCI function as sysfs shows it, with hexadecimal text and a final newline. The
    // files come before the link because writing them creates the slot's directory.
    const auto device = [&](const char* slot, const char* pciClass, const char* vendor, const char* id,
                            const char* driver) {
        writeFile(devices / slot / "class", std::string(pciClass) + "\n");
        writeFile(devices / slot / "vendor", std::string(vendor) + "\n");
        writeFile(devices / slot / "device", std::string(id) + "\n");
        // The target does not exist in this tree, so the driver's name has to come from the last
        // part of the link's text, not from following it.
        fs::create_symlink(std::string("../../../bus/pci/drivers/") + driver, devices / slot / "driver");
        return devices / slot;
    };
    // Only connected connectors count as outputs, and the card prefix is cut off: "card0-eDP-1"
    // becomes "eDP-1" and the HDMI connector is left out.
    const fs::path intel = device("0000:00:02.0", "0x030000", "0x8086", "0x46a6", "i915");
    writeFile(intel / "boot_vga", "1\n");
    writeFile(intel / "drm/card0/card0-eDP-1/status", "connected\n");
    writeFile(intel / "drm/card0/card0-HDMI-A-1/status", "disconnected\n");
    const fs::path nvidia = device("0000:01:00.0", "0x030000", "0x10de", "0x2504", "nvidia");
    writeFile(nvidia / "boot_vga", "0\n");
    // DP-2 is created before DP-1, yet DP-1 is expected first, so the outputs must not depend on
    // creation order.
    writeFile(nvidia / "drm/card1/card1-DP-2/status", "connected\n");
    writeFile(nvidia / "drm/card1/card1-DP-1/status", "connected\n");
    // A module with a version file reports that version. The i915 module has none here, so its
    // driver text falls back to the kernel release.
    writeFile(root / "sys/module/nvidia/version", "535.104.05\n");
    // Class 0x038000 is not a VGA controller, but its base class 0x03 still makes it a display
    // adapter. The audio function's 0x040300 does not.
    const fs::path amd = device("0000:03:00.0", "0x038000", "0x1002", "0x73bf", "amdgpu");
    // Both amounts exceed 4294967295, so a 32-bit value anywhere on the way would truncate them.
    writeFile(amd / "mem_info_vram_total", "17163091968\n");
    writeFile(amd / "mem_info_gtt_total", "8589934592\n");
    device("0000:00:1f.3", "0x040300", "0x8086", "0x51c8", "snd_hda_intel");
    // Vendors start in the first column, devices after one tab and subsystems after two. 46a8
    // stands before 46a6, so taking the vendor's first device would give the wrong name. Vendor
    // 1002 is absent, which leaves the AMD card without a description.
    writeFile(root / "pci.ids", "# vendor, then its devices\n"
                                "10de  NVIDIA Corporation\n"
                                "\t2504  GA106 [GeForce RTX 3060 Lite Hash Rate]\n"
                                "\t\t1462 397d  subsystem line\n"
                                "8086  Intel Corporation\n"
                                "\t46a8  Alder Lake-UP3 GT2\n"
                                "\t46a6  Alder Lake-P GT2 [Iris Xe Graphics]\n");

    // The first database path does not exist, so the search has to go on to the second.
    const GraphicsFacts graphics = gatherPciAdapters(
        (root / "sys").string(), {(root / "missing.ids").string(), (root / "pci.ids").string()}, "6.1.0-18-amd64");
    // Removed before the checks, because a failing ASSERT leaves the test at once and would leave
    // the tree behind.
    fs::remove_all(root);

    EXPECT_TRUE(graphics.available);
    ASSERT_EQ(graphics.adapters.size(), 3u);
    // The boot display also has the lowest slot here, so this order fits both sorting by slot and
    // putting the boot display first.
    const AdapterFacts& first = graphics.adapters[0];
    EXPECT_EQ(toUtf8(first.description), "Alder Lake-P GT2 [Iris Xe Graphics]");
    EXPECT_EQ(first.vendorId, 0x8086u);
    EXPECT_EQ(first.deviceId, 0x46A6u);
    EXPECT_EQ(toUtf8(first.driverText), "i915 6.1.0-18-amd64");
    EXPECT_EQ(first.outputs, std::vector<std::u16string> {u"eDP-1"});

    const AdapterFacts& second = graphics.adapters[1];
    EXPECT_EQ(toUtf8(second.description), "GA106 [GeForce RTX 3060 Lite Hash Rate]");
    EXPECT_EQ(toUtf8(second.driverText), "nvidia 535.104.05");
    EXPECT_EQ(second.outputs, (std::vector<std::u16string> {u"DP-1", u"DP-2"}));
    // This card has no mem_info files, and an unknown amount of memory is reported as 0.
    EXPECT_EQ(second.dedicatedVideoMemory, 0u);

    const AdapterFacts& third = graphics.adapters[2];
    EXPECT_EQ(third.description, u"");  // not in the database
    EXPECT_EQ(third.vendorId, 0x1002u);
    EXPECT_EQ(third.dedicatedVideoMemory, 17163091968u);
    EXPECT_EQ(third.sharedSystemMemory, 8589934592u);
    EXPECT_TRUE(third.outputs.empty());
    for (const AdapterFacts& adapter : graphics.adapters) {
        EXPECT_FALSE(adapter.driverVersion.has_value());
        EXPECT_EQ(adapter.featureLevel, 0u);  // no probe: "unknown"
    }

    // A sysfs root that does not exist must give an empty list and a text explaining it, not an
    // exception.
    const GraphicsFacts none = gatherPciAdapters((root / "gone").string(), {}, "");
    EXPECT_TRUE(none.adapters.empty());
    EXPECT_EQ(toUtf8(none.noAdapterText), "PCI devices not readable");
}

TEST(ReportFactsLinux, MountPointIsTheLongestMountAboveThePath) {
    // The mount point is the fifth field. The kernel writes a space in it as the octal escape
    // \040, which has to be decoded before paths are compared.
    const std::string mountinfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                  "30 22 0:26 / /t rw shared:2 - tmpfs tmpfs rw\n"
                                  "31 22 0:27 / /tmp rw shared:3 - tmpfs tmpfs rw\n"
                                  "32 31 0:28 / /tmp/my\\040games rw shared:4 - tmpfs tmpfs rw\n";
    // A mount matches only at a path separator: "/tmpfoo/x" begins with the text "/tmp" but lies
    // on "/". Where several mounts match, as for "/tmp/my games/save", the longest wins.
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/x", "/tmp"},
        {"/tmp", "/tmp"},
        {"/tmpfoo/x", "/"},
        {"/t/a", "/t"},
        {"/tmp/my games/save", "/tmp/my games"},
        {"/home/me", "/"},
    };
    for (const auto& [path, point] : cases) EXPECT_EQ(mountPointOf(path, mountinfo), point) << path;
}

// Counts display adapters by a separate, simpler route, to be compared with what gatherSystemFacts
// finds. "0x030000" and "0x038000" count, "0x040300" does not. The iterator throws if the
// directory does not exist.
std::size_t pciDisplayAdapters() {
    std::size_t count = 0;
    for (const auto& device : std::filesystem::directory_iterator("/sys/bus/pci/devices")) {
        std::ifstream classFile(device.path() / "class");
        std::string text;
        if (classFile >> text && text.compare(0, 4, "0x03") == 0) ++count;
    }
    return count;
}

TEST(ReportFactsLinux, FactsOfThisMachineAreSane) {
    // The values differ from machine to machine, so most checks are bounds or relations between
    // facts.
    const ReportFacts facts = gatherSystemFacts();
    utsname names {};
    ASSERT_EQ(uname(&names), 0);

    EXPECT_FALSE(facts.os.productName.empty());
    EXPECT_GE(facts.os.major, 3u);
    if (std::string(names.machine) == "x86_64") {
        EXPECT_EQ(facts.os.architecture, kArchitectureX64);
    }
    EXPECT_GT(facts.uptimeMilliseconds, 0u);

    EXPECT_FALSE(trimText(facts.cpu.name).empty());
    // Processors that are online are counted, not all those configured, so one switched off is
    // left out on both sides.
    EXPECT_EQ(facts.cpu.threads, static_cast<std::uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GE(facts.cpu.cores, 1u);
    EXPECT_LE(facts.cpu.cores, facts.cpu.threads);
    EXPECT_GT(facts.cpu.megahertz, 100u);

    EXPECT_GT(facts.memory.totalBytes, 64u << 20);
    EXPECT_LE(facts.memory.availableBytes, facts.memory.totalBytes);
    EXPECT_LE(facts.memory.loadPercent, 100u);
    // Firmware counts what the kernel reserves for itself too.
    EXPECT_GE(facts.memory.installedBytes, facts.memory.totalBytes);
    // Together with the lower bound this catches a mix-up of units: a factor of 1024 would fall
    // far outside one to two times the total.
    EXPECT_LT(facts.memory.installedBytes, facts.memory.totalBytes * 2);

    EXPECT_TRUE(facts.graphics.available);
    EXPECT_EQ(facts.graphics.adapters.size(), pciDisplayAdapters());

    // Stops here when there is no value, because the next lines dereference the optional.
    ASSERT_TRUE(facts.disk.has_value());
    EXPECT_GT(facts.disk->totalBytes, 0u);
    EXPECT_LE(facts.disk->freeBytes, facts.disk->totalBytes);
    EXPECT_TRUE(facts.disk->temporaryFolder.starts_with(u"/"));
    EXPECT_TRUE(facts.power.has_value());
}

// The report runs on a worker thread beside the shell's X connection; Xlib's
// extension bookkeeping is process-wide and unlocked, so the worker must not
// open a connection of its own. A listening socket where DISPLAY points
// shows any attempt.
TEST(ReportFactsLinux, ReportWorkerMakesNoXConnection) {
    // Non-blocking, because a client may be gone between poll and accept. A blocking accept would
    // then hang the acceptor and the final join.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    std::filesystem::create_directories("/tmp/.X11-unix");
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    int number = 0;
    // Display N is the socket XN in this directory. Numbers from 900 up keep clear of displays in
    // normal use, and bind fails on a name that exists, so the loop moves on to the next.
    for (number = 900; number < 1000; ++number) {
        std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", number);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    }
    ASSERT_LT(number, 1000);
    ASSERT_EQ(listen(listener, 4), 0);
    const char* previous = std::getenv("DISPLAY");
    // Copied because setenv may invalidate the pointer that getenv returned. The optional keeps an
    // unset variable apart from an empty one.
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);

    // Connections are taken and closed at once, so a client that tries
    // fails fast instead of waiting for a server reply.
    std::atomic<bool> done {false};
    std::atomic<int> connections {0};
    std::thread acceptor([&] {
        // The 20 ms timeout makes the loop look at the flag again even when nobody connects, so
        // the join below ends soon after it is set.
        while (!done) {
            pollfd readable {listener, POLLIN, 0};
            if (poll(&readable, 1, 20) > 0) {
                const int client = accept(listener, nullptr, nullptr);
                if (client >= 0) {
                    ++connections;
                    close(client);
                }
            }
        }
    });
    std::u16string report;
    // The flag is set only after this thread has been joined, so the listener is served for as
    // long as the report is being built. The join also makes it sound to read the report here.
    std::thread worker([&] { report = buildReport(); });
    worker.join();
    done = true;
    acceptor.join();

    if (saved)
        setenv("DISPLAY", saved->c_str(), 1);
    else
        unsetenv("DISPLAY");
    close(listener);
    // Closing a Unix socket leaves its file behind, and that file would block this display number
    // for later runs.
    unlink(address.sun_path);
    EXPECT_EQ(connections.load(), 0) << "the report worker connected to the X server";
    // Shows that a report was really built, so the zero connections do not come from work that
    // never ran.
    EXPECT_TRUE(toUtf8(report).starts_with("===================== SYSTEM CONFIGURATION"));
}

// A private X server for the monitor facts; DISPLAY points at it while the
// fixture lives.
class ReportFactsLinuxDisplay : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs and so has to cope with a
    // missing connection.
    void SetUp() override {
        server_ = startPrivateXServer(1600, 900);
        ASSERT_FALSE(server_.display.empty()) << "Xvfb did not start";
        if (const char* old = std::getenv("DISPLAY")) previous_ = old;
        setenv("DISPLAY", server_.display.c_str(), 1);
        // Under a heavily loaded machine the first connection can be refused
        // for a moment after the server has announced itself.
        for (int attempt = 0; attempt < 50 && !desktop_; ++attempt) {
            // A null name makes Xlib read DISPLAY, so the variable must be set before this. With
            // 50 tries 100 ms apart, the wait lasts about five seconds at most.
            desktop_ = XOpenDisplay(nullptr);
            if (!desktop_) usleep(100 * 1000);
        }
        ASSERT_NE(desktop_, nullptr) << "no connection to Xvfb " << server_.display;
    }

    // The connection is closed before the server stops, because Xlib by default ends the process
    // when it finds its server gone.
    void TearDown() override {
        if (desktop_) XCloseDisplay(desktop_);
        if (previous_)
            setenv("DISPLAY", previous_->c_str(), 1);
        else
            unsetenv("DISPLAY");
        stopPrivateXServer(server_);
    }

    // The desktop's own connection; the server keeps its settings while one
    // client stays connected.
    Display* desktop() {
        if (!desktop_) desktop_ = XOpenDisplay(nullptr);
        return desktop_;
    }

    // What a desktop's settings daemon does to announce its scale.
    void setDesktopDpi(const char* resources) {
        ASSERT_NE(desktop(), nullptr);
        // Replaces the whole RESOURCE_MANAGER property on the root window, so resources set by an
        // earlier call do not survive. Format 8 makes the length a count of bytes.
        XChangeProperty(desktop_, DefaultRootWindow(desktop_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources), static_cast<int>(std::strlen(resources)));
        // Waits until the server has handled the request, so that the change is visible to other
        // connections as well.
        XSync(desktop_, False);
    }

    // Xvfb's own modes carry no timings; a CEA 720p mode at 59.86 Hz does.
    void switchToTimedMode() {
        ASSERT_NE(desktop(), nullptr);
        const Window root = DefaultRootWindow(desktop_);
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(desktop_, root);
        ASSERT_TRUE(resources && resources->noutput > 0 && resources->ncrtc > 0);
        char name[] = "1280x720_60";
        XRRModeInfo mode {};
        mode.width = 1280;
        mode.height = 720;
        // The refresh rate is the dot clock divided by both totals: 74500000 / (1664 * 748) is
        // about 59.86, which the monitor facts round to 60.
        mode.dotClock = 74500000;
        mode.hSyncStart = 1344;
        mode.hSyncEnd = 1472;
        mode.hTotal = 1664;
        mode.vSyncStart = 723;
        mode.vSyncEnd = 728;
        mode.vTotal = 748;
        mode.name = name;
        mode.nameLength = sizeof name - 1;
        // The order matters: the mode must exist before it can join the output, and the output
        // must know it before a CRTC can drive that output with it.
        const RRMode id = XRRCreateMode(desktop_, root, &mode);
        XRRAddOutputMode(desktop_, resources->outputs[0], id);
        RROutput output = resources->outputs[0];
        EXPECT_EQ(
            XRRSetCrtcConfig(desktop_, resources, resources->crtcs[0], CurrentTime, 0, 0, id, RR_Rotate_0, &output, 1),
            Success);
        XRRSetOutputPrimary(desktop_, root, output);
        XRRFreeScreenResources(resources);
        XSync(desktop_, False);
    }

    Display* desktop_ = nullptr;
    PrivateXServer server_;
    // Empty when DISPLAY was not set, in which case TearDown unsets it instead of restoring a
    // value.
    std::optional<std::string> previous_;
};

TEST_F(ReportFactsLinuxDisplay, MonitorsComeFromRandR) {
    std::vector<MonitorFacts> monitors = monitorsOf(desktop_);
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_FALSE(monitors[0].deviceName.empty());
    EXPECT_EQ(monitors[0].width, 1600u);
    EXPECT_EQ(monitors[0].height, 900u);
    EXPECT_EQ(monitors[0].refreshHertz, 0u);  // Xvfb's mode has no timings
    EXPECT_TRUE(monitors[0].primary);         // none named: the one the windows use
    EXPECT_EQ(monitors[0].bitsPerPixel, 32u);
    EXPECT_FALSE(monitors[0].dpi.has_value());

    // Set after desktop_ was opened, so the copy of the resources that Xlib takes on connecting
    // does not contain it. The 144 has to be read from the property itself.
    setDesktopDpi("Xft.dpi:\t144\nXft.hinting:\t1\n");
    switchToTimedMode();
    monitors = monitorsOf(desktop_);
    ASSERT_EQ(monitors.size(), 1u);
    // The screen itself is still 1600x900, so this size has to come from the active mode.
    EXPECT_EQ(monitors[0].width, 1280u);
    EXPECT_EQ(monitors[0].height, 720u);
    EXPECT_EQ(monitors[0].refreshHertz, 60u);
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_EQ(monitors[0].dpi, 144u);
}

TEST_F(ReportFactsLinuxDisplay, WholeReportHasEveryLineInOrder) {
    // 96 DPI is a scale of 100%, so 120 / 96 = 1.25 appears in the report as "scale 125%".
    setDesktopDpi("Xft.dpi:\t120\n");
    // Must come before buildReport, which takes the monitors from what was published here.
    publishMonitors(monitorsOf(desktop_));
    const std::string report = toUtf8(buildReport());
    EXPECT_TRUE(
        appearInOrder(report, {
                                  "===================== SYSTEM CONFIGURATION =====================\nOS:       ",
                                  "\nLocale:   ",
                                  "\nCPU:      ",
                                  "\nRAM:      installed ",
                                  "\nGPU",
                                  "\n  Monitor ",
                                  " (primary): ",
                                  ", scale 125%, \"",
                                  "\nDisk:     TEMP drive /",
                                  "\nPower:    ",
                                  "\nWebView2: ",
                              }));
    // The report ends with the closing rule and no newline after it. Together with the next check
    // this rules out blank lines anywhere.
    EXPECT_TRUE(report.ends_with("\n================================================================")) << report;
    EXPECT_EQ(report.find("\n\n"), std::string::npos) << report;
}

}  // namespace
