/*
 * Checks the text of the system report line by line against facts made up in the test, so no real
 * machine is queried. Tests that need a whole report start from the facts of one complete desktop,
 * change the part they are about and build the text anew. Two helpers then split that text into
 * lines or pick one by its beginning. Some checks go by line number, so a line added to or taken
 * from the report moves the ones after it. Texts are mostly compared as UTF-8, while the facts and
 * the report are UTF-16.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/report_builder.h"
#include "base/text.h"

namespace {

// Sizes in the report are counted in units of 2^30 bytes, so 16 * kGiB reads "16.0 GB".
constexpr std::uint64_t kGiB = 1ull << 30;

// Packs four 16-bit parts with the first one highest, so 31.0.15.5222 keeps its 5222 in the lowest
// 16 bits. A part above 65535 would spill into the one before it.
std::uint64_t packedVersion(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    return a << 48 | b << 32 | c << 16 | d;
}

// A Windows 11 desktop with a discrete card, the software rasteriser, one
// monitor, no battery and the browser runtime installed.
ReportFacts desktopFacts() {
    ReportFacts facts;
    // The product name says Windows 10 while the build is 22631. The report is expected to go by
    // the build and write Windows 11.
    facts.os = {u"Windows 10 Pro", u"23H2", u"2009", 10, 0, 22631, 3007, kArchitectureX64};
    facts.localeName = u"de-DE";
    // 9000000 ms divided by 3600000 ms an hour gives the 2.5 h of the locale line.
    facts.uptimeMilliseconds = 9000000;
    // The blanks and the tab around the name are there to be trimmed: the expected CPU line has
    // none of them.
    facts.cpu = {u"  AMD Ryzen 7 5800X 8-Core Processor \t", 8, 16, 3801};
    // 17052270592 bytes are about 15.88 GB and show as 15.9, so the installed memory and the part
    // available to Windows stay distinguishable in the expected line.
    facts.memory = {16 * kGiB, 17052270592, 8 * kGiB, 49};
    facts.graphics.available = true;

    AdapterFacts nvidia;
    nvidia.description = u"NVIDIA GeForce RTX 3060";
    nvidia.vendorId = 0x10DE;
    nvidia.deviceId = 0x2504;
    nvidia.dedicatedVideoMemory = 12 * kGiB;
    nvidia.sharedSystemMemory = 8526135296;
    // The expected text also gives NVIDIA's own number, made of the last digit of the third part
    // and the four of the last: 5 and 5222 give 552.22.
    nvidia.driverVersion = packedVersion(31, 0, 15, 5222);
    nvidia.featureLevel = kFeatureLevel12_1;
    nvidia.outputs = {u"\\\\.\\DISPLAY1"};
    facts.graphics.adapters.push_back(nvidia);

    AdapterFacts software;
    software.description = u"Microsoft Basic Render Driver";
    software.vendorId = 0x1414;
    // A short id, which the report fills up to four digits: DEV_008C.
    software.deviceId = 0x8C;
    software.flags = kAdapterFlagSoftware;
    software.sharedSystemMemory = 8526135296;
    software.driverVersion = packedVersion(10, 0, 22621, 3007);
    software.featureLevel = kFeatureLevel12_1;
    facts.graphics.adapters.push_back(software);

    // The order is device name, primary, width, height, refresh rate, bits per pixel, DPI and
    // display name. 120 DPI are 125% of 96.
    facts.monitors.push_back({u"\\\\.\\DISPLAY1", true, 2560, 1440, 144, 32, 120, u"Generic PnP Monitor"});
    // The last field, the drive's name, is empty here, and the report takes "C:" from the folder.
    // 500107862016 bytes come out as 465.8 GB.
    facts.disk = DiskFacts {u"C:\\Users\\Ann\\AppData\\Local\\Temp\\", 120 * kGiB, 500107862016, {}};
    facts.power = PowerFacts {kAcLineOnline, kBatteryFlagNoBattery, kBatteryPercentUnknown};
    facts.runtime = {true, u"120.0.2210.91"};
    return facts;
}

// The text after the last line feed counts as a line even when it is empty. The report ends
// without a line feed, so its closing rule is the last entry and nothing follows it.
std::vector<std::u16string> reportLines(const std::u16string& report) {
    std::vector<std::u16string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = report.find(u'\n', at)) != std::u16string::npos; at = end + 1)
        lines.push_back(report.substr(at, end - at));
    lines.push_back(report.substr(at));
    return lines;
}

// The single line that starts with prefix; "" when there is none.
std::u16string lineStarting(const std::u16string& report, std::u16string_view prefix) {
    // The first match wins, so with several monitors or adapters only the first such line is seen.
    // The tests also use the empty result to show that a line is missing.
    for (const std::u16string& line : reportLines(report))
        if (line.starts_with(prefix)) return line;
    return {};
}

// The one test that fixes the full text: the order of the lines, the padding of the labels and the
// indent of the lines below an adapter. A change of wording in the report has to be made here as
// well.
TEST(ReportBuilder, WritesEveryLineInOrderWithItsLabel) {
    const std::u16string expected =
        u"===================== SYSTEM CONFIGURATION =====================\n"
        u"OS:       Windows 11 Pro 23H2 (build 10.0.22631.3007), x64\n"
        u"Locale:   de-DE, uptime 2.5 h\n"
        u"CPU:      AMD Ryzen 7 5800X 8-Core Processor, 8 cores / 16 threads, ~3801 MHz\n"
        u"RAM:      installed 16.0 GB, available to Windows 15.9 GB, free now 8.0 GB (load 49%)\n"
        u"GPU 0:    NVIDIA GeForce RTX 3060 [NVIDIA, VEN_10DE DEV_2504]\n"
        u"          VRAM 12.0 GB, shared 7.9 GB, driver 31.0.15.5222 (NVIDIA 552.22), D3D11 feature level 12_1\n"
        u"          connected display: \\\\.\\DISPLAY1\n"
        u"GPU 1:    Microsoft Basic Render Driver [Microsoft, VEN_1414 DEV_008C] (SOFTWARE)\n"
        u"          VRAM 0 MB, shared 7.9 GB, driver 10.0.22621.3007, D3D11 feature level 12_1\n"
        u"  Monitor \\\\.\\DISPLAY1 (primary): 2560x1440 @ 144 Hz, 32 bit, scale 125%, \"Generic PnP Monitor\"\n"
        u"Disk:     TEMP drive C: free 120.0 GB of 465.8 GB\n"
        u"Power:    no battery (desktop PC)\n"
        u"WebView2: runtime 120.0.2210.91\n"
        u"================================================================";
    EXPECT_EQ(toUtf8(buildReportText(desktopFacts())), toUtf8(expected));
}

struct OsCase {
    const char* what;
    OsFacts os;
    std::u16string expected;
};

// Build 22000 is the first to be called Windows 11, and only the first "Windows 10" in the name is
// replaced. An empty label still keeps the blank on either side of it, which gives two in a row.
// Without a version the build is 0, so the name stays as it is.
TEST(ReportBuilder, OsLineNamesWindows11AndFallsBackForTheVersionLabel) {
    const OsCase cases[] = {
        {"build 22000 is Windows 11",
         {u"Windows 10 Pro", u"21H2", u"", 10, 0, 22000, 1, kArchitectureX64},
         u"OS:       Windows 11 Pro 21H2 (build 10.0.22000.1), x64"},
        {"build 21999 stays Windows 10",
         {u"Windows 10 Pro", u"21H2", u"", 10, 0, 21999, 1, kArchitectureX64},
         u"OS:       Windows 10 Pro 21H2 (build 10.0.21999.1), x64"},
        {"only the first occurrence",
         {u"Windows 10 Windows 10", u"", u"", 10, 0, 22000, 0, kArchitectureArm64},
         u"OS:       Windows 11 Windows 10  (build 10.0.22000.0), ARM64"},
        {"no DisplayVersion: ReleaseId",
         {u"Windows 10 Home", u"", u"2004", 10, 0, 19041, 508, kArchitectureX86},
         u"OS:       Windows 10 Home 2004 (build 10.0.19041.508), x86"},
        {"neither label: two blanks",
         {u"Windows 10 Home", u"", u"", 10, 0, 19041, 508, kArchitectureX64},
         u"OS:       Windows 10 Home  (build 10.0.19041.508), x64"},
        {"no RtlGetVersion",
         {u"Windows 10 Pro", u"22H2", u"", 0, 0, 0, 3803, 5},
         u"OS:       Windows 10 Pro 22H2 (build 0.0.0.3803), other"},
    };
    for (const OsCase& c : cases) {
        // Every case starts from fresh facts, so nothing carries over from the one before.
        ReportFacts facts = desktopFacts();
        facts.os = c.os;
        EXPECT_EQ(toUtf8(lineStarting(buildReportText(facts), u"OS:")), toUtf8(c.expected)) << c.what;
    }
}

// Only the ends are trimmed: the two blanks inside "a  b" stay, and a text made of nothing but
// such characters becomes empty.
TEST(ReportBuilder, TrimTextDropsOnlyBlanksTabsAndLineEnds) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u" \t\r\nIntel(R) Core(TM) i7\r\n \t", u"Intel(R) Core(TM) i7"},
        {u"a  b", u"a  b"},
        {u" \t\r\n ", u""},
        {u"", u""},
        {u"\u00a0x\u00a0", u"\u00a0x\u00a0"},  // no-break spaces are not in the set
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(toUtf8(trimText(text)), toUtf8(trimmed));
}

// Inputs and the two expected lines of one adapter. A driver without a version number is shown by
// its text, or as "?" when that is empty too.
struct AdapterCase {
    const char* what;
    std::uint32_t vendorId;
    std::uint32_t flags;
    std::optional<std::uint64_t> driverVersion;
    std::u16string driverText;
    bool probeFailed;
    std::uint32_t featureLevel;
    std::u16string adapterLine;
    std::u16string detailLine;
};

// The NVIDIA number depends on the vendor as well: 31.0.15.3603 gives 536.03 for NVIDIA, from 5
// and 3603, but nothing extra for Intel. A failed probe reads FAILED, while a level of 0 without a
// failure reads unknown. An id without a known name shows "?" as its vendor.
TEST(ReportBuilder, AdapterLinesShowVendorDriverAndFeatureLevel) {
    const AdapterCase cases[] = {
        {"NVIDIA 536.03", 0x10DE, 0, packedVersion(31, 0, 15, 3603), u"", false, kFeatureLevel12_1,
         u"GPU 0:    X [NVIDIA, VEN_10DE DEV_1234]",
         u"          VRAM 0 MB, shared 0 MB, driver 31.0.15.3603 (NVIDIA 536.03), D3D11 feature level 12_1"},
        {"same version, other vendor", 0x8086, 0, packedVersion(31, 0, 15, 3603), u"", false, kFeatureLevel11_1,
         u"GPU 0:    X [Intel, VEN_8086 DEV_1234]",
         u"          VRAM 0 MB, shared 0 MB, driver 31.0.15.3603, D3D11 feature level 11_1"},
        {"software rasteriser", 0x1414, kAdapterFlagSoftware, packedVersion(10, 0, 19041, 1), u"", false,
         kFeatureLevel12_1, u"GPU 0:    X [Microsoft, VEN_1414 DEV_1234] (SOFTWARE)",
         u"          VRAM 0 MB, shared 0 MB, driver 10.0.19041.1, D3D11 feature level 12_1"},
        {"no version, failed probe", 0x1AB8, 0, std::nullopt, u"", true, 0, u"GPU 0:    X [?, VEN_1AB8 DEV_1234]",
         u"          VRAM 0 MB, shared 0 MB, driver ?, D3D11 feature level FAILED"},
        {"named driver, no probe", 0x1002, 0, std::nullopt, u"amdgpu 6.1.0-18-amd64", false, 0,
         u"GPU 0:    X [AMD, VEN_1002 DEV_1234]",
         u"          VRAM 0 MB, shared 0 MB, driver amdgpu 6.1.0-18-amd64, D3D11 feature level unknown"},
        {"old hardware", 0x15AD, 0, packedVersion(8, 17, 3, 5), u"", false, kFeatureLevel10_0,
         u"GPU 0:    X [VMware, VEN_15AD DEV_1234]",
         u"          VRAM 0 MB, shared 0 MB, driver 8.17.3.5, D3D11 feature level 10_0 (WebGL2 may be unavailable)"},
        {"too old", 0x80EE, 0, std::nullopt, u"", false, kFeatureLevel9_3,
         u"GPU 0:    X [VirtualBox, VEN_80EE DEV_1234]",
         u"          VRAM 0 MB, shared 0 MB, driver ?, D3D11 feature level 9_3 (too old for WebGL2)"},
    };
    for (const AdapterCase& c : cases) {
        ReportFacts facts = desktopFacts();
        AdapterFacts adapter;
        adapter.description = u"X";
        adapter.vendorId = c.vendorId;
        adapter.deviceId = 0x1234;
        adapter.flags = c.flags;
        adapter.driverVersion = c.driverVersion;
        adapter.driverText = c.driverText;
        adapter.featureProbeFailed = c.probeFailed;
        adapter.featureLevel = c.featureLevel;
        // Takes the place of both desktop adapters. Its memory sizes are left at their defaults,
        // hence the 0 MB in the expected lines, and it lists no outputs, so the monitor follows
        // right after its two lines.
        facts.graphics.adapters = {adapter};
        const std::vector<std::u16string> lines = reportLines(buildReportText(facts));
        // Header, OS, locale, CPU, RAM, then the adapter: no output lines.
        ASSERT_GE(lines.size(), 8u) << c.what;
        EXPECT_EQ(toUtf8(lines[5]), toUtf8(c.adapterLine)) << c.what;
        EXPECT_EQ(toUtf8(lines[6]), toUtf8(c.detailLine)) << c.what;
        EXPECT_TRUE(lines[7].starts_with(u"  Monitor ")) << c.what;
    }
}

TEST(ReportBuilder, WithoutDxgiTheRestOfTheReportStillFollows) {
    ReportFacts facts = desktopFacts();
    // Empty facts mean that graphics are not available. One GPU line then stands for the five
    // adapter lines, which brings the report from 15 lines down to 11.
    facts.graphics = {};
    const std::vector<std::u16string> lines = reportLines(buildReportText(facts));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(toUtf8(lines[5]), "GPU:      DXGI not available");
    EXPECT_TRUE(lines[6].starts_with(u"  Monitor "));
    EXPECT_TRUE(lines[7].starts_with(u"Disk:     "));
    EXPECT_TRUE(lines[8].starts_with(u"Power:    "));
    EXPECT_TRUE(lines[9].starts_with(u"WebView2: "));
}

TEST(ReportBuilder, PlatformWithoutDrivesOrAdaptersNamesThemItself) {
    ReportFacts facts = desktopFacts();
    // Graphics are still marked available here, only the list is empty. Without a text for that
    // case the GPU line is left out and the monitor moves up to its place.
    facts.graphics.adapters.clear();
    std::vector<std::u16string> lines = reportLines(buildReportText(facts));
    EXPECT_TRUE(lines[5].starts_with(u"  Monitor ")) << toUtf8(lines[5]);  // DXGI's own: no line

    facts.graphics.noAdapterText = u"no PCI display adapter found";
    facts.disk->temporaryFolder = u"/tmp/quillora";
    // A drive that is given is written as it stands, without the colon of a Windows drive, and is
    // not worked out from the folder.
    facts.disk->drive = u"/tmp";
    lines = reportLines(buildReportText(facts));
    EXPECT_EQ(toUtf8(lines[5]), "GPU:      no PCI display adapter found");
    EXPECT_EQ(toUtf8(lines[7]), "Disk:     TEMP drive /tmp free 120.0 GB of 465.8 GB");
}

// The percentage is the DPI times 100 over 96 with the fraction gone: 100 DPI are 104.17 and show
// as 104%. An unknown DPI counts as 100%.
TEST(ReportBuilder, MonitorScaleFollowsTheEffectiveDpi) {
    const std::pair<std::optional<std::uint32_t>, std::u16string> cases[] = {
        {96, u"scale 100%"},  {120, u"scale 125%"}, {144, u"scale 150%"},
        {168, u"scale 175%"}, {100, u"scale 104%"}, {std::nullopt, u"scale 100%"},
    };
    for (const auto& [dpi, scale] : cases) {
        ReportFacts facts = desktopFacts();
        // A monitor that is not primary has no mark after its name, and an empty display name
        // still gets its quotes.
        facts.monitors = {{u"\\\\.\\DISPLAY2", false, 1920, 1080, 60, 32, dpi, u""}};
        EXPECT_EQ(toUtf8(lineStarting(buildReportText(facts), u"  Monitor")),
                  toUtf8(u"  Monitor \\\\.\\DISPLAY2: 1920x1080 @ 60 Hz, 32 bit, " + scale + u", \"\""));
    }
}

// Both the flag for no battery and the one for an unknown state read as a desktop PC, even with a
// charge of 80%. Otherwise only a line that is online counts as AC power, so an unknown one reads
// ON BATTERY. An unknown charge is printed as its raw value, 255%.
TEST(ReportBuilder, PowerLineReadsTheBatteryState) {
    struct PowerCase {
        PowerFacts power;
        std::u16string line;
    };
    const PowerCase cases[] = {
        {{kAcLineOnline, kBatteryFlagNoBattery, kBatteryPercentUnknown}, u"Power:    no battery (desktop PC)"},
        {{kAcLineOnline, kBatteryFlagUnknown, 80}, u"Power:    no battery (desktop PC)"},
        {{kAcLineOffline, 0, 57}, u"Power:    battery 57%, ON BATTERY (GPU may be throttled / iGPU used)"},
        {{kAcLineOnline, 8, 57}, u"Power:    battery 57%, on AC power"},
        {{kAcLineUnknown, 1, 90}, u"Power:    battery 90%, ON BATTERY (GPU may be throttled / iGPU used)"},
        {{kAcLineOnline, 1, kBatteryPercentUnknown}, u"Power:    battery 255%, on AC power"},
    };
    for (const PowerCase& c : cases) {
        ReportFacts facts = desktopFacts();
        facts.power = c.power;
        EXPECT_EQ(toUtf8(lineStarting(buildReportText(facts), u"Power:")), toUtf8(c.line));
    }
}

// A query without a result is an empty optional, and its line disappears altogether. The runtime's
// line stays, since the player needs to know that the game cannot start.
TEST(ReportBuilder, FailedQueriesLeaveTheirLinesOutAndTheRuntimeMissingIsSaid) {
    ReportFacts facts = desktopFacts();
    facts.disk.reset();
    facts.power.reset();
    facts.runtime = {};
    const std::u16string report = buildReportText(facts);
    EXPECT_EQ(lineStarting(report, u"Disk:"), u"");
    EXPECT_EQ(lineStarting(report, u"Power:"), u"");
    // The line feed at the front makes sure that the message starts a line of its own, directly
    // above the closing rule.
    EXPECT_TRUE(report.ends_with(u"\nWebView2: RUNTIME NOT FOUND - the game cannot start without it\n"
                                 u"================================================================"));

    // A runtime marked as found but without a version is reported as missing too.
    facts.runtime = {true, u""};
    EXPECT_NE(lineStarting(buildReportText(facts), u"WebView2: RUNTIME NOT FOUND"), u"");
}

// The limit holds for the finished line with its label: 10 characters of "OS:" and padding leave
// 2037 for the name, and the version behind it is lost.
TEST(ReportBuilder, LongLinesAreCutTo2047Characters) {
    ReportFacts facts = desktopFacts();
    facts.os.productName = std::u16string(3000, u'W');
    const std::u16string line = lineStarting(buildReportText(facts), u"OS:");
    EXPECT_EQ(line.size(), 2047u);
    EXPECT_EQ(line, u"OS:       " + std::u16string(2037, u'W'));

    // A line of exactly 2047 characters is kept whole; one more loses its end.
    facts.os = {std::u16string(2015, u'W'), u"", u"", 1, 2, 3, 4, kArchitectureX64};
    EXPECT_TRUE(lineStarting(buildReportText(facts), u"OS:").ends_with(u"W  (build 1.2.3.4), x64"));
    facts.os.productName += u'W';
    EXPECT_TRUE(lineStarting(buildReportText(facts), u"OS:").ends_with(u"W  (build 1.2.3.4), x6"));
}

// The driver text has a limit of its own, well below that of the line. Looking for the ", D3D11"
// straight after the 63rd character shows that the text is cut there and the line goes on.
TEST(ReportBuilder, DriverTextKeepsAtMost63Characters) {
    ReportFacts facts = desktopFacts();
    AdapterFacts adapter;
    adapter.driverText = std::u16string(80, u'v');
    facts.graphics.adapters = {adapter};
    EXPECT_NE(buildReportText(facts).find(u"driver " + std::u16string(63, u'v') + u", D3D11"), std::u16string::npos);
}

}  // namespace
