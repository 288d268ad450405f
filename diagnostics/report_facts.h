// The facts the system configuration report describes, gathered in one go by
// the platform's gatherer (report_facts_linux.cpp, report_facts_win32.cpp)
// and turned into lines by the portable builder (report_builder.h). Every
// field holds its fallback until the platform fills it, so a fact the
// platform cannot give shows as the report's fallback text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Processor architecture codes as GetNativeSystemInfo reports them.
inline constexpr std::uint16_t kArchitectureX86 = 0;
inline constexpr std::uint16_t kArchitectureX64 = 9;
inline constexpr std::uint16_t kArchitectureArm64 = 12;
inline constexpr std::uint16_t kArchitectureUnknown = 0xFFFF;

struct OsFacts {
    std::u16string productName;
    // The label shown after the product name: displayVersion, or releaseId
    // when displayVersion is empty.
    std::u16string displayVersion;
    std::u16string releaseId;
    std::uint32_t major = 0, minor = 0, build = 0;
    std::uint32_t updateRevision = 0;
    std::uint16_t architecture = kArchitectureUnknown;
};

struct CpuFacts {
    std::u16string name;  // untrimmed, as the platform gives it
    std::uint32_t cores = 0;
    std::uint32_t threads = 0;
    std::uint32_t megahertz = 0;
};

struct MemoryFacts {
    std::uint64_t installedBytes = 0;
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;
    std::uint32_t loadPercent = 0;
};

// Direct3D feature levels as D3D_FEATURE_LEVEL values.
inline constexpr std::uint32_t kFeatureLevel9_1 = 0x9100;
inline constexpr std::uint32_t kFeatureLevel9_2 = 0x9200;
inline constexpr std::uint32_t kFeatureLevel9_3 = 0x9300;
inline constexpr std::uint32_t kFeatureLevel10_0 = 0xA000;
inline constexpr std::uint32_t kFeatureLevel10_1 = 0xA100;
inline constexpr std::uint32_t kFeatureLevel11_0 = 0xB000;
inline constexpr std::uint32_t kFeatureLevel11_1 = 0xB100;
inline constexpr std::uint32_t kFeatureLevel12_0 = 0xC000;
inline constexpr std::uint32_t kFeatureLevel12_1 = 0xC100;

inline constexpr std::uint32_t kAdapterFlagSoftware = 2;

struct AdapterFacts {
    std::u16string description;
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    std::uint32_t flags = 0;
    std::uint64_t dedicatedVideoMemory = 0;
    std::uint64_t sharedSystemMemory = 0;
    // The user-mode driver version as four 16-bit parts packed high to low.
    std::optional<std::uint64_t> driverVersion;
    // Platforms without a packed version name the driver and its version
    // here; used only when driverVersion is empty.
    std::u16string driverText;
    // Platforms without the probe leave the level 0, which reads "unknown".
    bool featureProbeFailed = false;
    std::uint32_t featureLevel = 0;
    std::vector<std::u16string> outputs;  // device names of connected displays
};

struct GraphicsFacts {
    bool available = false;  // false: no adapter enumeration at all
    // Shown as the GPU line when the enumeration listed no adapter; empty:
    // no line (DXGI always lists at least its software adapter).
    std::u16string noAdapterText;
    std::vector<AdapterFacts> adapters;
};

struct MonitorFacts {
    std::u16string deviceName;
    bool primary = false;
    std::uint32_t width = 0, height = 0;
    std::uint32_t refreshHertz = 0;
    std::uint32_t bitsPerPixel = 0;
    // Effective horizontal DPI; empty when the platform has no DPI query.
    std::optional<std::uint32_t> dpi;
    std::u16string name;
};

struct DiskFacts {
    std::u16string temporaryFolder;
    std::uint64_t freeBytes = 0;  // free to the caller
    std::uint64_t totalBytes = 0;
    // The drive or mount point holding it; empty: the folder's first two
    // characters ("C:") name it.
    std::u16string drive;
};

// The SYSTEM_POWER_STATUS fields the report reads.
inline constexpr std::uint8_t kBatteryFlagNoBattery = 128;
inline constexpr std::uint8_t kBatteryFlagUnknown = 255;
inline constexpr std::uint8_t kBatteryPercentUnknown = 255;
inline constexpr std::uint8_t kAcLineOffline = 0;
inline constexpr std::uint8_t kAcLineOnline = 1;
inline constexpr std::uint8_t kAcLineUnknown = 255;

struct PowerFacts {
    std::uint8_t acLineStatus = kAcLineUnknown;
    std::uint8_t batteryFlag = kBatteryFlagUnknown;
    std::uint8_t batteryLifePercent = kBatteryPercentUnknown;
};

struct RuntimeFacts {
    bool found = false;
    std::u16string version;
};

struct ReportFacts {
    OsFacts os;
    std::u16string localeName;
    std::uint64_t uptimeMilliseconds = 0;
    CpuFacts cpu;
    MemoryFacts memory;
    GraphicsFacts graphics;
    std::vector<MonitorFacts> monitors;
    std::optional<DiskFacts> disk;    // empty: the query failed, no disk line
    std::optional<PowerFacts> power;  // empty: the query failed, no power line
    RuntimeFacts runtime;
};

// Everything but the browser runtime, from this platform's sources.
ReportFacts gatherSystemFacts();
// The browser runtime's version through the browser layer.
RuntimeFacts gatherRuntimeFacts();
