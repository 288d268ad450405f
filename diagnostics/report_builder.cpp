/*
 * Turns one ReportFacts record into the report's text, line by line in a fixed order.
 * buildReportText owns the growing string and passes it by reference to the append helpers, which
 * add their lines through reportLine. Small lookup and formatting functions turn raw codes into
 * words and bring their own fallbacks for unknown values. Nothing is kept between calls, and empty
 * disk or power facts drop their line.
 */
#include "diagnostics/report_builder.h"

#include "diagnostics/session_log.h"

namespace {

bool isTrimmed(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

void appendOsLine(std::u16string& report, const OsFacts& os) {
    reportLine(report, u"OS:       %s %s (build %lu.%lu.%lu.%lu), %s", osProductName(os.productName, os.build),
               versionLabel(os), os.major, os.minor, os.build, os.updateRevision, architectureText(os.architecture));
}

void appendAdapterLines(std::u16string& report, std::uint32_t index, const AdapterFacts& adapter) {
    const std::u16string_view software = (adapter.flags & kAdapterFlagSoftware) ? u" (SOFTWARE)" : u"";
    reportLine(report, u"GPU %u:    %s [%s, VEN_%04X DEV_%04X]%s", index, adapter.description,
               vendorName(adapter.vendorId), adapter.vendorId, adapter.deviceId, software);

    std::u16string driver = driverVersionText(adapter.vendorId, adapter.driverVersion);
    // The packed version wins; driverText steps in without one, cut to 63 characters, the same
    // length driverVersionText is held to.
    if (!adapter.driverVersion && !adapter.driverText.empty()) driver = adapter.driverText.substr(0, 63);
    // A failed probe is told apart from level 0, which reads "unknown" for platforms without a
    // probe.
    const std::u16string_view level = adapter.featureProbeFailed ? u"FAILED" : featureLevelText(adapter.featureLevel);
    reportLine(report, u"          VRAM %s, shared %s, driver %s, D3D11 feature level %s",
               sizeText(adapter.dedicatedVideoMemory), sizeText(adapter.sharedSystemMemory), driver, level);

    for (const std::u16string& output : adapter.outputs) reportLine(report, u"          connected display: %s", output);
}

void appendMonitorLine(std::u16string& report, const MonitorFacts& monitor) {
    reportLine(report, u"  Monitor %s%s: %lux%lu @ %lu Hz, %lu bit, scale %u%%, \"%s\"", monitor.deviceName,
               monitor.primary ? u" (primary)" : u"", monitor.width, monitor.height, monitor.refreshHertz,
               monitor.bitsPerPixel, monitorScalePercent(monitor.dpi), monitor.name);
}

void appendPowerLine(std::u16string& report, const PowerFacts& power) {
    // Both flags take this path before batteryLifePercent is read, so an unknown battery state is
    // reported like a missing battery.
    if (power.batteryFlag == kBatteryFlagNoBattery || power.batteryFlag == kBatteryFlagUnknown) {
        reportLine(report, u"Power:    no battery (desktop PC)");
        return;
    }
    reportLine(report, u"Power:    battery %u%%, %s", power.batteryLifePercent,
               power.acLineStatus == kAcLineOnline ? u"on AC power" : u"ON BATTERY (GPU may be throttled / iGPU used)");
}

}  // namespace

// begin stops at end, so text made up of blanks gives an empty string and the second loop does not
// run.
std::u16string trimText(std::u16string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmed(text[begin])) ++begin;
    while (end > begin && isTrimmed(text[end - 1])) --end;
    return std::u16string(text.substr(begin, end - begin));
}

// Two ids share the name AMD. The views point at literals, so they stay valid for the whole run;
// an unlisted id gives "?".
std::u16string_view vendorName(std::uint32_t vendorId) {
    switch (vendorId) {
    case 0x1002:
    case 0x1022:
        return u"AMD";
    case 0x10DE:
        return u"NVIDIA";
    case 0x1414:
        return u"Microsoft";
    case 0x15AD:
        return u"VMware";
    case 0x5143:
        return u"Qualcomm";
    case 0x8086:
        return u"Intel";
    case 0x80EE:
        return u"VirtualBox";
    default:
        return u"?";
    }
}

// Only exact values match; level 0, and a level newer than the table, read "unknown".
std::u16string_view featureLevelText(std::uint32_t featureLevel) {
    switch (featureLevel) {
    case kFeatureLevel12_1:
        return u"12_1";
    case kFeatureLevel12_0:
        return u"12_0";
    case kFeatureLevel11_1:
        return u"11_1";
    case kFeatureLevel11_0:
        return u"11_0";
    case kFeatureLevel10_1:
        return u"10_1";
    case kFeatureLevel10_0:
        return u"10_0 (WebGL2 may be unavailable)";
    case kFeatureLevel9_3:
        return u"9_3 (too old for WebGL2)";
    case kFeatureLevel9_2:
        return u"9_2 (too old for WebGL2)";
    case kFeatureLevel9_1:
        return u"9_1 (too old for WebGL2)";
    default:
        return u"unknown";
    }
}

std::u16string_view architectureText(std::uint16_t architecture) {
    switch (architecture) {
    case kArchitectureX64:
        return u"x64";
    case kArchitectureArm64:
        return u"ARM64";
    case kArchitectureX86:
        return u"x86";
    default:
        return u"other";
    }
}

std::u16string osProductName(std::u16string_view productName, std::uint32_t build) {
    std::u16string name(productName);
    constexpr std::u16string_view windows10 = u"Windows 10";
    // Windows 11 still carries "Windows 10" in the registry's product name, so the build decides:
    // "Windows 10 Pro" with build 22631 becomes "Windows 11 Pro". Names without "Windows 10" pass
    // unchanged, whatever their build.
    if (build >= 22000) {
        const std::size_t at = name.find(windows10);
        if (at != std::u16string::npos) name.replace(at, windows10.size(), u"Windows 11");
    }
    return name;
}

// The result is a view into os, so it must not outlive that record.
std::u16string_view versionLabel(const OsFacts& os) {
    return os.displayVersion.empty() ? std::u16string_view(os.releaseId) : std::u16string_view(os.displayVersion);
}

std::u16string driverVersionText(std::uint32_t vendorId, std::optional<std::uint64_t> packedVersion) {
    if (!packedVersion) return u"?";
    const std::uint64_t packed = *packedVersion;
    // For example, 0x001F0000000F0E27 unpacks to 31, 0, 15 and 3623.
    const std::uint32_t a = static_cast<std::uint32_t>((packed >> 48) & 0xFFFF);
    const std::uint32_t b = static_cast<std::uint32_t>((packed >> 32) & 0xFFFF);
    const std::uint32_t c = static_cast<std::uint32_t>((packed >> 16) & 0xFFFF);
    const std::uint32_t d = static_cast<std::uint32_t>(packed & 0xFFFF);
    if (vendorId == 0x10DE) {
        // NVIDIA's own number hides in the last digit of c and all of d.
        const std::uint32_t own = (c % 10) * 10000 + d;
        // For 31.0.15.3623, c % 10 is 5 and own is 5 * 10000 + 3623 = 53623, shown as 536.23. %02u
        // keeps the zero in a version such as 537.09.
        return formatBounded(64, u"%u.%u.%u.%u (NVIDIA %u.%02u)", a, b, c, d, own / 100, own % 100);
    }
    return formatBounded(64, u"%u.%u.%u.%u", a, b, c, d);
}

std::uint32_t monitorScalePercent(std::optional<std::uint32_t> dpi) {
    // Multiplying first keeps the precision: 144 * 100 / 96 is 150, while 144 / 96 * 100 would be
    // 100. The default of 96 gives 100.
    return dpi.value_or(96) * 100 / 96;
}

std::u16string buildReportText(const ReportFacts& facts) {
    std::u16string report = u"===================== SYSTEM CONFIGURATION =====================\n";

    appendOsLine(report, facts.os);
    // 3600000 ms make an hour, so 5400000 ms print as 1.5 h.
    reportLine(report, u"Locale:   %s, uptime %.1f h", facts.localeName,
               static_cast<double>(facts.uptimeMilliseconds) / 3600000.0);
    reportLine(report, u"CPU:      %s, %lu cores / %lu threads, ~%lu MHz", trimText(facts.cpu.name), facts.cpu.cores,
               facts.cpu.threads, facts.cpu.megahertz);
    reportLine(report, u"RAM:      installed %s, available to Windows %s, free now %s (load %lu%%)",
               sizeText(facts.memory.installedBytes), sizeText(facts.memory.totalBytes),
               sizeText(facts.memory.availableBytes), facts.memory.loadPercent);

    if (!facts.graphics.available) {
        reportLine(report, u"GPU:      DXGI not available");
    } else {
        // Adapters are numbered in list order, so the gatherer's sorting decides which one is GPU
        // 0.
        for (std::size_t i = 0; i < facts.graphics.adapters.size(); ++i)
            appendAdapterLines(report, static_cast<std::uint32_t>(i), facts.graphics.adapters[i]);
        if (facts.graphics.adapters.empty() && !facts.graphics.noAdapterText.empty())
            reportLine(report, u"GPU:      %s", facts.graphics.noAdapterText);
    }

    for (const MonitorFacts& monitor : facts.monitors) appendMonitorLine(report, monitor);

    // An empty drive means the folder starts with its drive name: %.2s prints the "C:" of
    // "C:\Temp". A mount point has no fixed length and is printed whole by the other branch.
    if (facts.disk && facts.disk->drive.empty())
        reportLine(report, u"Disk:     TEMP drive %.2s free %s of %s", facts.disk->temporaryFolder,
                   sizeText(facts.disk->freeBytes), sizeText(facts.disk->totalBytes));
    else if (facts.disk)
        reportLine(report, u"Disk:     TEMP drive %s free %s of %s", facts.disk->drive, sizeText(facts.disk->freeBytes),
                   sizeText(facts.disk->totalBytes));

    if (facts.power) appendPowerLine(report, *facts.power);

    // A runtime marked as found but without a version is reported as not found.
    if (facts.runtime.found && !facts.runtime.version.empty())
        reportLine(report, u"WebView2: runtime %s", facts.runtime.version);
    else
        reportLine(report, u"WebView2: RUNTIME NOT FOUND - the game cannot start without it");

    // The closing rule has no line feed, unlike the lines from reportLine.
    report += u"================================================================";
    return report;
}
