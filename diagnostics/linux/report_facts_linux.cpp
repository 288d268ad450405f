// The report's facts on Linux, read from files wherever a file gives them:
// /etc/os-release and uname, LC_ALL / LANG, CLOCK_BOOTTIME, /proc/cpuinfo and
// the sysfs CPU topology, /proc/meminfo with the firmware's memory tables,
// statvfs of the temporary folder and /sys/class/power_supply. The display
// adapters come from sysfs (report_gpu_linux.cpp), the monitors from RandR
// (report_monitors_linux.cpp).
#include "diagnostics/linux/report_facts_linux.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "base/os.h"
#include "base/text.h"
#include "diagnostics/linux/system_files_linux.h"

using namespace system_files;

namespace {

// The value of the first "key<separator>value" line for key, without the
// blanks around it.
std::string_view fieldValue(std::string_view content, std::string_view key, char separator) {
    // The key is compared as a whole, so "NAME" does not match a "PRETTY_NAME" line. Only the
    // first separator splits, so the value may contain more of them. The result is a view into
    // content and must not outlive it; it is empty when the key is absent.
    std::size_t at = 0;
    while (at < content.size()) {
        // A last line without a newline ends at the end of the content; the step to end + 1 then
        // stops the loop.
        const std::size_t end = std::min(content.find('\n', at), content.size());
        const std::string_view line = content.substr(at, end - at);
        const std::size_t split = line.find(separator);
        if (split != std::string_view::npos && trimmed(line.substr(0, split)) == key)
            return trimmed(line.substr(split + 1));
        at = end + 1;
    }
    return {};
}

// Undoes the shell-style quoting of os-release: one matching pair of quotes is dropped, then each
// backslash gives way to the character after it. The value "A \"B\"" in quotes becomes A "B".
std::u16string osReleaseValue(std::string_view content, std::string_view key) {
    std::string_view value = fieldValue(content, key, '=');
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    std::string plain;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        plain.push_back(value[i]);
    }
    return fromUtf8(plain);
}

std::uint16_t architectureCode(std::string_view machine) {
    if (machine == "x86_64") return kArchitectureX64;
    if (machine == "aarch64" || machine == "arm64") return kArchitectureArm64;
    // Matches i386 to i686, whatever the second character is.
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return kArchitectureX86;
    return kArchitectureUnknown;
}

// Returns the kernel release, which in-tree drivers share as their version.
std::string gatherOs(OsFacts& os) {
    std::string content;
    // The second path is read only when the first cannot be; the two are not merged.
    if (!readFile("/etc/os-release", content)) readFile("/usr/lib/os-release", content);
    os.productName = osReleaseValue(content, "NAME");
    os.displayVersion = osReleaseValue(content, "VERSION");
    os.releaseId = osReleaseValue(content, "VERSION_ID");

    utsname names {};
    // Without uname the version and architecture keep their initial values, and the empty release
    // tells the caller there is no driver version to share.
    if (::uname(&names) != 0) return {};
    parseKernelRelease(names.release, os);
    os.architecture = architectureCode(names.machine);
    return names.release;
}

// CLOCK_BOOTTIME also counts time spent suspended, which CLOCK_MONOTONIC leaves out on Linux. Zero
// means the clock could not be read.
std::uint64_t uptimeMilliseconds() {
    timespec now {};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

void gatherCpu(CpuFacts& cpu) {
    std::string cpuinfo;
    readFile("/proc/cpuinfo", cpuinfo, 64 * 1024);
    std::string_view name = fieldValue(cpuinfo, "model name", ':');
    if (name.empty()) name = fieldValue(cpuinfo, "Processor", ':');
    cpu.name = fromUtf8(name);

    // The nominal speed: the base frequency where the driver gives it, else
    // what the kernel measured, else the highest speed.
    const std::string cpufreq = "/sys/devices/system/cpu/cpu0/cpufreq/";
    // cpufreq files give kilohertz; adding 500 before the division rounds to the nearest
    // megahertz, so 2899999 becomes 2900.
    if (const auto base = numberFile<std::uint32_t>(cpufreq + "base_frequency")) {
        cpu.megahertz = (base + 500) / 1000;
    } else if (double mhz = 0; parseNumber(fieldValue(cpuinfo, "cpu MHz", ':'), mhz)) {
        cpu.megahertz = static_cast<std::uint32_t>(mhz + 0.5);
    } else {
        cpu.megahertz = (numberFile<std::uint32_t>(cpufreq + "cpuinfo_max_freq") + 500) / 1000;
    }

    const std::string online = firstLine("/sys/devices/system/cpu/online");
    cpu.threads = countCpuList(online);
    // sysconf returns -1 on failure; the lower bound of 0 keeps that from turning into a huge
    // unsigned count.
    if (cpu.threads == 0) cpu.threads = static_cast<std::uint32_t>(std::max(0L, ::sysconf(_SC_NPROCESSORS_ONLN)));

    // A core is a distinct set of sibling threads.
    std::set<std::string> cores;
    // The folder also holds entries such as cpufreq and cpuidle, so a digit must follow "cpu".
    for (const std::string& entry : folderEntries("/sys/devices/system/cpu")) {
        if (entry.size() < 4 || entry.compare(0, 3, "cpu") != 0 || !std::isdigit(static_cast<unsigned char>(entry[3])))
            continue;
        const std::string topology = "/sys/devices/system/cpu/" + entry + "/topology/";
        std::string siblings = firstLine(topology + "core_cpus_list");
        // The older name of the same list, for kernels without core_cpus_list.
        if (siblings.empty()) siblings = firstLine(topology + "thread_siblings_list");
        // Both threads of a core report the same text, such as "0,4", so the set keeps it once. A
        // processor without a readable list adds nothing, and the core count stays 0 when none has
        // one.
        if (!siblings.empty()) cores.insert(siblings);
    }
    cpu.cores = static_cast<std::uint32_t>(cores.size());
}

// SMBIOS memory devices (type 17): the modules actually fitted.
std::uint64_t smbiosInstalledBytes() {
    std::uint64_t total = 0;
    const std::string root = "/sys/firmware/dmi/entries/";
    for (const std::string& entry : folderEntries(root)) {
        if (entry.compare(0, 3, "17-") != 0) continue;
        std::string raw;
        // The size field is the two bytes at 0x0C and 0x0D, so a shorter record cannot be read.
        if (!readFile(root + entry + "/raw", raw, 256) || raw.size() < 0x0E) continue;
        const auto byte = [&](std::size_t at) {
            return static_cast<std::uint64_t>(static_cast<unsigned char>(raw[at]));
        };
        // A little-endian word: the low byte comes first.
        const std::uint64_t size = byte(0x0C) | byte(0x0D) << 8;
        // 0 marks an empty slot and 0xFFFF an unknown size; neither adds to the total.
        if (size == 0 || size == 0xFFFF) continue;
        // 0x7FFF says that the size does not fit the word and stands in the 32-bit extended field
        // at 0x1C, in megabytes. That field needs a record of at least 0x20 bytes.
        if (size == 0x7FFF) {
            if (raw.size() < 0x20) continue;
            const std::uint64_t megabytes =
                (byte(0x1C) | byte(0x1D) << 8 | byte(0x1E) << 16 | byte(0x1F) << 24) & 0x7FFFFFFF;
            total += megabytes << 20;
        } else if (size & 0x8000) {
            // With the top bit set the unit is kilobytes: 0x8200 is 512 KB. Otherwise it is
            // megabytes: 0x4000 is 16384 MB, or 16 GB.
            total += (size & 0x7FFF) << 10;
        } else {
            total += size << 20;
        }
    }
    return total;
}

// The firmware's memory map as the kernel received it: the RAM ranges.
std::uint64_t firmwareMapRamBytes() {
    std::uint64_t total = 0;
    const std::string root = "/sys/firmware/memmap/";
    for (const std::string& entry : folderEntries(root)) {
        if (firstLine(root + entry + "/type") != "System RAM") continue;
        const auto start = numberFile<std::uint64_t>(root + entry + "/start", 16);
        const auto end = numberFile<std::uint64_t>(root + entry + "/end", 16);
        // The end address is inclusive, hence the 1: 0x0 to 0x9fbff is 0x9fc00 bytes, or 639 KiB.
        // A reversed range is left out, as its unsigned difference would wrap.
        if (end >= start) total += end - start + 1;
    }
    return total;
}

void gatherMemory(MemoryFacts& memory) {
    std::string meminfo;
    readFile("/proc/meminfo", meminfo, 16 * 1024);
    // Values look like "16384000 kB": the text is cut at the blank, parsed and scaled to bytes. A
    // missing or unreadable field gives 0.
    const auto kibibytes = [&](std::string_view key) {
        std::uint64_t value = 0;
        std::string_view text = fieldValue(meminfo, key, ':');
        text = text.substr(0, text.find(' '));
        return parseNumber(text, value) ? value * 1024 : 0;
    };
    memory.totalBytes = kibibytes("MemTotal");
    memory.availableBytes = kibibytes("MemAvailable");
    if (memory.availableBytes == 0) memory.availableBytes = kibibytes("MemFree");
    // Guards the division by zero and the unsigned subtraction. With 16 GiB in total and 4 GiB
    // available the load is 75 percent, fractions cut off.
    if (memory.totalBytes > 0 && memory.availableBytes <= memory.totalBytes)
        memory.loadPercent =
            static_cast<std::uint32_t>((memory.totalBytes - memory.availableBytes) * 100 / memory.totalBytes);

    memory.installedBytes = smbiosInstalledBytes();
    // The raw SMBIOS records are normally readable by root alone, so an ordinary user's run ends
    // up here. The map counts usable RAM ranges, so it can come out below the fitted size.
    if (memory.installedBytes == 0) memory.installedBytes = firmwareMapRamBytes();
}

std::optional<DiskFacts> gatherDisk() {
    DiskFacts disk;
    disk.temporaryFolder = temporaryFolder();
    struct statvfs space {};
    if (disk.temporaryFolder.empty() || ::statvfs(toUtf8(disk.temporaryFolder).c_str(), &space) != 0)
        return std::nullopt;
    // Mount points are compared as text, so symbolic links must be resolved first. realpath
    // allocates its result, which is freed below. If it fails, drive stays unset but the sizes are
    // still reported.
    if (char* real = ::realpath(toUtf8(disk.temporaryFolder).c_str(), nullptr)) {
        std::string mountinfo;
        readFile("/proc/self/mountinfo", mountinfo, 4 << 20);
        disk.drive = fromUtf8(mountPointOf(real, mountinfo));
        std::free(real);
    }
    // f_bavail is the space open to unprivileged users, without the blocks reserved for root. Both
    // counts are in units of f_frsize, and the widening comes before the multiplication so that it
    // cannot overflow a narrower type.
    disk.freeBytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    disk.totalBytes = static_cast<std::uint64_t>(space.f_blocks) * space.f_frsize;
    return disk;
}

// No result means that the folder could not be opened. An empty folder still gives facts, with the
// no-battery flag and the line status left at its initial value.
std::optional<PowerFacts> gatherPower() {
    const std::string root = "/sys/class/power_supply/";
    bool opened = false;
    const std::vector<std::string> supplies = folderEntries(root, &opened);
    if (!opened) return std::nullopt;

    PowerFacts power;
    // Also serves as the mark that no battery has been taken yet: once the first one changes the
    // flag, later batteries are skipped.
    power.batteryFlag = kBatteryFlagNoBattery;
    bool anySource = false, anyOnline = false;
    std::string batteryStatus;
    for (const std::string& name : supplies) {
        const std::string supply = root + name + "/";
        const std::string type = firstLine(supply + "type");
        if (type == "Battery") {
            // A mouse's or headset's battery does not power the machine.
            if (firstLine(supply + "scope") == "Device" || power.batteryFlag != kBatteryFlagNoBattery) continue;
            batteryStatus = firstLine(supply + "status");
            // The 0 for a battery that is not charging still differs from the no-battery flag,
            // which the test above relies on.
            power.batteryFlag = batteryStatus == "Charging" ? 8 : 0;
            std::uint32_t capacity = 0;
            // An unreadable charge, or one above 100, is reported as unknown. The range check
            // comes before the narrowing to eight bits.
            power.batteryLifePercent = parseNumber(firstLine(supply + "capacity"), capacity) && capacity <= 100
                                           ? static_cast<std::uint8_t>(capacity)
                                           : kBatteryPercentUnknown;
        } else if (!type.empty()) {
            // Each supply that is not a battery counts as an outside source, and one that is
            // online is enough.
            anySource = true;
            anyOnline = anyOnline || firstLine(supply + "online") == "1";
        }
    }
    // Decided after the loop, since the supplies may come in any order. The battery's own status
    // is consulted only when no outside source was listed; a status not named here leaves the line
    // status as it was.
    if (anySource) {
        power.acLineStatus = anyOnline ? kAcLineOnline : kAcLineOffline;
    } else if (batteryStatus == "Discharging") {
        power.acLineStatus = kAcLineOffline;
    } else if (batteryStatus == "Charging" || batteryStatus == "Full" || batteryStatus == "Not charging") {
        power.acLineStatus = kAcLineOnline;
    }
    return power;
}

}  // namespace

// Turns "sr_RS.UTF-8@latin" into "sr-Latn-RS": the modifier is cut off first, then the codeset,
// then the rest is split at the underscore. "C.UTF-8" is reduced to "C" and gives an empty name,
// as the C locale names no language.
std::u16string bcp47LocaleName(std::string_view posixLocale) {
    std::string_view modifier;
    if (const std::size_t at = posixLocale.find('@'); at != std::string_view::npos) {
        modifier = posixLocale.substr(at + 1);
        posixLocale = posixLocale.substr(0, at);
    }
    posixLocale = posixLocale.substr(0, posixLocale.find('.'));
    if (posixLocale.empty() || posixLocale == "C" || posixLocale == "POSIX") return {};

    std::string_view language = posixLocale;
    std::string_view region;
    if (const std::size_t at = posixLocale.find('_'); at != std::string_view::npos) {
        language = posixLocale.substr(0, at);
        region = posixLocale.substr(at + 1);
    }
    std::string tag(language);
    // Only the script modifiers have a BCP 47 counterpart; others (@euro) go.
    if (modifier == "latin") tag += "-Latn";
    if (modifier == "cyrillic") tag += "-Cyrl";
    // The region goes after the script, the order BCP 47 requires.
    if (!region.empty()) {
        tag += '-';
        tag += region;
    }
    return asciiToUtf16(tag);
}

// LC_ALL overrides LANG, and an empty variable counts as unset. The first one with a value decides
// even when it names no language: LC_ALL=C gives an empty name whatever LANG says.
std::u16string userLocaleName() {
    for (const char* variable : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return bcp47LocaleName(value);
    }
    return {};
}

// "6.1.0-18-amd64" gives major 6, minor 1, build 0 and update revision 18. Parts that are missing
// keep the values os came with.
void parseKernelRelease(std::string_view release, OsFacts& os) {
    std::uint32_t* const parts[] = {&os.major, &os.minor, &os.build};
    std::size_t at = 0;
    for (std::uint32_t* part : parts) {
        const auto result = std::from_chars(release.data() + at, release.data() + release.size(), *part);
        if (result.ec != std::errc()) return;
        at = static_cast<std::size_t>(result.ptr - release.data());
        // Leaves the loop without returning, so a short release such as "6.8-rc1" still reaches
        // the revision check; "rc1" is no number and leaves the revision unchanged.
        if (at >= release.size() || release[at] != '.') break;
        ++at;
    }
    // The distribution's revision of that kernel: "-18" in "6.1.0-18-amd64".
    if (at < release.size() && release[at] == '-')
        std::from_chars(release.data() + at + 1, release.data() + release.size(), os.updateRevision);
}

// Counts the processors in a kernel list: "0-3,8" is 4 + 1 = 5. A piece that does not parse is
// skipped, and an empty list gives 0.
std::uint32_t countCpuList(std::string_view list) {
    std::uint32_t count = 0;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view range = trimmed(list.substr(0, comma));
        // The list moves on before the piece is parsed, so skipping a bad piece cannot repeat it
        // forever.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        std::uint32_t first = 0, last = 0;
        const std::size_t dash = range.find('-');
        if (!parseNumber(range.substr(0, dash), first)) continue;
        // A single number is a range of one.
        last = first;
        if (dash != std::string_view::npos && !parseNumber(range.substr(dash + 1), last)) continue;
        if (last >= first) count += last - first + 1;
    }
    return count;
}

// The longest mount point that contains the path wins: for "/tmp/x" with "/" and "/tmp" mounted it
// is "/tmp". The path must be absolute and free of links, as it is compared as text. Empty when
// nothing matches.
std::string mountPointOf(std::string_view path, std::string_view mountinfo) {
    std::string best;
    std::size_t at = 0;
    while (at < mountinfo.size()) {
        const std::size_t end = std::min(mountinfo.find('\n', at), mountinfo.size());
        std::string_view line = mountinfo.substr(at, end - at);
        at = end + 1;
        // "36 35 98:0 /root /mnt/point rw,... - ext3 /dev/root rw": the fifth field.
        for (int field = 0; field < 4 && !line.empty(); ++field) {
            const std::size_t blank = line.find(' ');
            line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        }
        const std::string_view escaped = line.substr(0, line.find(' '));
        // Drops lines with too few fields.
        if (escaped.empty() || escaped[0] != '/') continue;
        std::string point;
        for (std::size_t i = 0; i < escaped.size(); ++i) {
            // mountinfo writes blanks and some other characters as a backslash and three octal
            // digits: "\040" is 0 * 64 + 4 * 8 + 0 = 32, a space. The length test keeps all three
            // digits inside the field.
            if (escaped[i] == '\\' && i + 3 < escaped.size() &&
                std::isdigit(static_cast<unsigned char>(escaped[i + 1]))) {
                point.push_back(static_cast<char>((escaped[i + 1] - '0') * 64 + (escaped[i + 2] - '0') * 8 +
                                                  (escaped[i + 3] - '0')));
                i += 3;
            } else {
                point.push_back(escaped[i]);
            }
        }
        // The match must end at a path boundary, so "/tmp" does not contain "/tmpfiles". The root
        // is a case of its own, since its slash is already part of the point.
        const bool contains =
            point == "/" || (path.starts_with(point) && (path.size() == point.size() || path[point.size()] == '/'));
        // The last of equally long ones: a later mount over the same point hides the earlier.
        if (contains && point.size() >= best.size()) best = point;
    }
    return best;
}

// The first name descriptor decides. The upper bound 126 is 54 + 4 * 18, the end of the fourth
// descriptor; a shorter block is searched as far as whole descriptors fit, and one below 72 bytes
// gives an empty name.
std::u16string edidMonitorName(const unsigned char* edid, std::size_t length) {
    // Four 18-byte descriptors from offset 54; a display descriptor starts
    // with three zero bytes and its tag, then 13 bytes ended by LF.
    for (std::size_t at = 54; at + 18 <= std::min<std::size_t>(length, 126); at += 18) {
        const unsigned char* descriptor = edid + at;
        if (descriptor[0] != 0 || descriptor[1] != 0 || descriptor[2] != 0 || descriptor[3] != 0xFC) continue;
        std::string name;
        // The text starts at byte 5 and may fill all 13 bytes without an LF. Bytes outside
        // printable ASCII become question marks.
        for (std::size_t i = 5; i < 18 && descriptor[i] != '\n'; ++i)
            name.push_back(descriptor[i] >= 0x20 && descriptor[i] < 0x7F ? static_cast<char>(descriptor[i]) : '?');
        return asciiToUtf16(trimmed(name));
    }
    return {};
}

std::uint32_t xftDpi(std::string_view resources) {
    double dpi = 0;
    // The range is checked before the cast, because converting a double too large for the integer
    // type is undefined. 0 tells the caller there is no usable setting; a fraction is cut off, so
    // 143.9 gives 143.
    if (!parseNumber(fieldValue(resources, "Xft.dpi", ':'), dpi) || dpi <= 0 || dpi > 10000) return 0;
    return static_cast<std::uint32_t>(dpi);
}

ReportFacts gatherSystemFacts() {
    ReportFacts facts;
    // Comes before the adapters, which take the kernel release as the version of in-tree drivers.
    const std::string kernelRelease = gatherOs(facts.os);
    facts.localeName = userLocaleName();
    facts.uptimeMilliseconds = uptimeMilliseconds();
    gatherCpu(facts.cpu);
    gatherMemory(facts.memory);
    facts.graphics = gatherPciAdapters("/sys", {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"}, kernelRelease);
    facts.monitors = gatherMonitors();
    // Disk and power stay empty when they cannot be read, so a failure in one does not hold back
    // the rest of the report.
    facts.disk = gatherDisk();
    facts.power = gatherPower();
    return facts;
}
