// The report's facts on Linux, read from files wherever a file gives them:
// /etc/os-release and uname, LC_ALL / LANG, CLOCK_BOOTTIME, /proc/cpuinfo and
// the sysfs CPU topology, /proc/meminfo with the firmware's memory tables,
// PCI display adapters from sysfs, statvfs of the temporary folder and
// /sys/class/power_supply. Monitors come from RandR (report_monitors_linux.cpp).
// Linux has no Direct3D feature level probe: adapters keep level 0.
#include "diagnostics/report_facts_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "base/os.h"
#include "base/text.h"

namespace {

// Small system files are read with one open and a few reads; the caller
// says how much of a file it needs.
bool readFile(const std::string& path, std::string& content, std::size_t limit = 1 << 20) {
    // Clearing first means a failed open leaves an empty string, so callers such as gatherCpu and
    // gatherMemory can ignore the result and simply find no fields.
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[8192];
    // Files under /proc and /sys do not report a reliable size, so the loop reads until nothing
    // more comes or limit is reached. A longer file is cut without notice, and a read error part
    // way keeps what was read; both still return true.
    while (content.size() < limit) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - content.size()));
        if (n <= 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// Returns a view into the caller's text, which must outlive it. strchr also finds the terminating
// NUL of its set, so NUL characters at either end go too.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::strchr(" \t\r\n", text.front())) text.remove_prefix(1);
    while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.remove_suffix(1);
    return text;
}

std::string firstLine(const std::string& path) {
    std::string content;
    if (!readFile(path, content, 4096)) return {};
    return std::string(trimmed(std::string_view(content).substr(0, content.find('\n'))));
}

// Parses the leading number and ignores what follows, so "12 kB" gives 12. Empty text, a value too
// large for Number, or a minus sign with an unsigned type gives false and leaves value as it was.
template <class Number>
bool parseNumber(std::string_view text, Number& value, int base = 10) {
    text = trimmed(text);
    // from_chars does not accept a 0x prefix: it would read "0x1002" as 0 and stop at the x.
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<Number>)
        result = std::from_chars(text.data(), text.data() + text.size(), value);
    else
        result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return result.ec == std::errc() && result.ptr != text.data();
}

template <class Number>
Number numberFile(const std::string& path, int base = 10) {
    Number value = 0;
    return parseNumber(firstLine(path), value, base) ? value : Number(0);
}

// opened tells an empty folder from one that cannot be read; the returned list is empty in both
// cases. gatherPower and gatherPciAdapters depend on the difference.
std::vector<std::string> folderEntries(const std::string& path, bool* opened = nullptr) {
    std::vector<std::string> names;
    DIR* folder = ::opendir(path.c_str());
    if (opened) *opened = folder != nullptr;
    if (!folder) return names;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    // readdir order is not fixed. Sorting keeps PCI slots, and with them the GPU numbering, the
    // same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// The value of the first "key<separator>value" line for key, without the
// blanks around it.
std::string_view fieldValue(std::string_view content, std::string_view key, char separator) {
    // The whole name before the first separator must equal key, so "VERSION" does not match a
    // "VERSION_ID" line. Later separators stay in the value. The result is a view into content; an
    // absent key and a key without a value both give an empty view.
    std::size_t at = 0;
    while (at < content.size()) {
        const std::size_t end = std::min(content.find('\n', at), content.size());
        const std::string_view line = content.substr(at, end - at);
        const std::size_t split = line.find(separator);
        if (split != std::string_view::npos && trimmed(line.substr(0, split)) == key)
            return trimmed(line.substr(split + 1));
        at = end + 1;
    }
    return {};
}

// Values may be quoted as in a shell. A matching pair of outer quotes goes first, then each
// escaping backslash is dropped and the character after it kept; a lone backslash at the end
// stays.
std::u16string osReleaseValue(std::string_view content, std::string_view key) {
    std::string_view value = fieldValue(content, key, '=');
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    std::string plain;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        plain.push_back(value[i]);
    }
    return fromUtf8(plain);
}

std::uint16_t architectureCode(std::string_view machine) {
    if (machine == "x86_64") return kArchitectureX64;
    if (machine == "aarch64" || machine == "arm64") return kArchitectureArm64;
    // Takes i386 to i686: four characters, "i" first and "86" last; the digit between is not
    // checked.
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return kArchitectureX86;
    return kArchitectureUnknown;
}

// Returns the kernel release, which in-tree drivers share as their version.
std::string gatherOs(OsFacts& os) {
    std::string content;
    // readFile empties content when the first file cannot be opened, so the second attempt starts
    // afresh; with neither file the three names stay empty.
    if (!readFile("/etc/os-release", content)) readFile("/usr/lib/os-release", content);
    os.productName = osReleaseValue(content, "NAME");
    os.displayVersion = osReleaseValue(content, "VERSION");
    os.releaseId = osReleaseValue(content, "VERSION_ID");

    utsname names{};
    // Without uname the version numbers and the architecture keep their defaults, and an empty
    // release goes back to gatherSystemFacts.
    if (::uname(&names) != 0) return {};
    parseKernelRelease(names.release, os);
    os.architecture = architectureCode(names.machine);
    return names.release;
}

// CLOCK_BOOTTIME also counts time spent suspended, unlike CLOCK_MONOTONIC. 12 s and 345678901 ns
// give 12000 + 345 = 12345 ms; a failed call gives 0.
std::uint64_t uptimeMilliseconds() {
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

void gatherCpu(CpuFacts& cpu) {
    std::string cpuinfo;
    // The file repeats a block for each CPU and fieldValue takes the first match, so the first 64
    // KiB are enough even on machines with many CPUs.
    readFile("/proc/cpuinfo", cpuinfo, 64 * 1024);
    std::string_view name = fieldValue(cpuinfo, "model name", ':');
    if (name.empty()) name = fieldValue(cpuinfo, "Processor", ':');
    cpu.name = fromUtf8(name);

    // The nominal speed: the base frequency where the driver gives it, else
    // what the kernel measured, else the highest speed.
    const std::string cpufreq = "/sys/devices/system/cpu/cpu0/cpufreq/";
    // cpufreq values are in kHz; adding 500 before dividing rounds to the nearest MHz, so 2899800
    // gives 2900300 / 1000 = 2900. A missing file reads as 0 and moves on to the next source.
    if (const auto base = numberFile<std::uint32_t>(cpufreq + "base_frequency")) {
        cpu.megahertz = (base + 500) / 1000;
    } else if (double mhz = 0; parseNumber(fieldValue(cpuinfo, "cpu MHz", ':'), mhz)) {
        cpu.megahertz = static_cast<std::uint32_t>(mhz + 0.5);
    } else {
        cpu.megahertz = (numberFile<std::uint32_t>(cpufreq + "cpuinfo_max_freq") + 500) / 1000;
    }

    const std::string online = firstLine("/sys/devices/system/cpu/online");
    cpu.threads = countCpuList(online);
    if (cpu.threads == 0) cpu.threads = static_cast<std::uint32_t>(std::max(0L, ::sysconf(_SC_NPROCESSORS_ONLN)));

    // A core is a distinct set of sibling threads.
    std::set<std::string> cores;
    // Where cpu0 and cpu4 share a core, both list "0,4" and the set keeps one entry. The digit
    // test skips neighbours such as "cpufreq" and "cpuidle".
    for (const std::string& entry : folderEntries("/sys/devices/system/cpu")) {
        if (entry.size() < 4 || entry.compare(0, 3, "cpu") != 0 || !std::isdigit(static_cast<unsigned char>(entry[3])))
            continue;
        const std::string topology = "/sys/devices/system/cpu/" + entry + "/topology/";
        std::string siblings = firstLine(topology + "core_cpus_list");
        // Older kernels have only thread_siblings_list. A CPU with neither file adds no core.
        if (siblings.empty()) siblings = firstLine(topology + "thread_siblings_list");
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
        // The size word ends at 0x0D, so shorter records are skipped. Entries that cannot be read
        // add nothing, and a total of 0 makes gatherMemory turn to the firmware map.
        if (!readFile(root + entry + "/raw", raw, 256) || raw.size() < 0x0E) continue;
        // Going through unsigned char stops bytes from 0x80 up being sign-extended, and 64 bits
        // leave room for the shift by 24.
        const auto byte = [&](std::size_t at) { return static_cast<std::uint64_t>(static_cast<unsigned char>(raw[at])); };
        const std::uint64_t size = byte(0x0C) | byte(0x0D) << 8;
        if (size == 0 || size == 0xFFFF) continue;
        // 0x7FFF says the size does not fit the word and stands in the 32-bit field at 0x1C, in
        // MiB. Otherwise bit 15 marks KiB, and without it the word counts MiB: 0x4000 is 16384 <<
        // 20, or 16 GiB.
        if (size == 0x7FFF) {
            if (raw.size() < 0x20) continue;
            const std::uint64_t megabytes = (byte(0x1C) | byte(0x1D) << 8 | byte(0x1E) << 16 | byte(0x1F) << 24) & 0x7FFFFFFF;
            total += megabytes << 20;
        } else if (size & 0x8000) {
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
        // end is the last byte of the range, hence the + 1: 0x0 to 0x9ffff is 0xa0000 bytes, 640
        // KiB. The test keeps the unsigned difference from wrapping.
        if (end >= start) total += end - start + 1;
    }
    return total;
}

void gatherMemory(MemoryFacts& memory) {
    std::string meminfo;
    readFile("/proc/meminfo", meminfo, 16 * 1024);
    const auto kibibytes = [&](std::string_view key) {
        std::uint64_t value = 0;
        std::string_view text = fieldValue(meminfo, key, ':');
        text = text.substr(0, text.find(' '));
        return parseNumber(text, value) ? value * 1024 : 0;
    };
    memory.totalBytes = kibibytes("MemTotal");
    memory.availableBytes = kibibytes("MemAvailable");
    if (memory.availableBytes == 0) memory.availableBytes = kibibytes("MemFree");
    // The tests rule out a division by zero and an unsigned wrap. With 16 GiB in total and 4 GiB
    // available the load is 12 * 100 / 16 = 75.
    if (memory.totalBytes > 0 && memory.availableBytes <= memory.totalBytes)
        memory.loadPercent =
            static_cast<std::uint32_t>((memory.totalBytes - memory.availableBytes) * 100 / memory.totalBytes);

    memory.installedBytes = smbiosInstalledBytes();
    if (memory.installedBytes == 0) memory.installedBytes = firmwareMapRamBytes();
}

// The device's name in the first PCI id database that is installed.
std::u16string pciDeviceName(const std::vector<std::string>& databases, std::uint32_t vendorId,
                             std::uint32_t deviceId) {
    // The database lists vendors at the line start and their devices below, indented by one tab;
    // ids are lower-case hex, as %04x prints them. Subsystem lines have two tabs, so they do not
    // match the one-tab deviceKey.
    char vendorKey[8], deviceKey[8];
    std::snprintf(vendorKey, sizeof vendorKey, "%04x", vendorId & 0xFFFF);
    std::snprintf(deviceKey, sizeof deviceKey, "\t%04x", deviceId & 0xFFFF);
    for (const std::string& database : databases) {
        std::string content;
        if (!readFile(database, content, 8 << 20)) continue;
        std::size_t at = 0;
        bool inVendor = false;
        while (at < content.size()) {
            const std::size_t end = std::min(content.find('\n', at), content.size());
            const std::string_view line = std::string_view(content).substr(at, end - at);
            at = end + 1;
            if (line.empty() || line[0] == '#') continue;
            if (line[0] != '\t') {
                if (inVendor) break;
                inVendor = line.compare(0, 4, vendorKey) == 0 && line.size() > 4 && line[4] == ' ';
            } else if (inVendor && line.compare(0, 5, deviceKey) == 0 && line.size() > 5 && line[5] == ' ') {
                return fromUtf8(trimmed(line.substr(5)));
            }
        }
        // Only the first readable database is asked, even when it lacks the device.
        return {};
    }
    return {};
}

std::string linkTarget(const std::string& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    const std::string_view target(buffer, static_cast<std::size_t>(n));
    return std::string(target.substr(target.rfind('/') + 1));
}

// The bound kernel driver and its version: the module's own version where it
// has one, else the kernel's, which in-tree drivers share.
std::u16string driverText(const std::string& sysRoot, const std::string& device, std::string_view kernelRelease) {
    const std::string driver = linkTarget(device + "/driver");
    if (driver.empty()) return {};
    std::string version = firstLine(sysRoot + "/module/" + driver + "/version");
    if (version.empty()) version = kernelRelease;
    return fromUtf8(driver + " " + version);
}

std::vector<std::u16string> connectedOutputs(const std::string& device) {
    std::vector<std::u16string> outputs;
    const std::string drm = device + "/drm/";
    for (const std::string& card : folderEntries(drm)) {
        if (card.compare(0, 4, "card") != 0) continue;
        for (const std::string& connector : folderEntries(drm + card)) {
            // Connector folders carry the card's name: "card0-HDMI-A-1" under card0 is reported as
            // "HDMI-A-1". Comparing the dash too leaves out the card's other entries.
            if (connector.compare(0, card.size() + 1, card + "-") != 0) continue;
            if (firstLine(drm + card + "/" + connector + "/status") == "connected")
                outputs.push_back(fromUtf8(connector.substr(card.size() + 1)));
        }
    }
    return outputs;
}

std::optional<DiskFacts> gatherDisk() {
    DiskFacts disk;
    disk.temporaryFolder = temporaryFolder();
    struct statvfs space{};
    if (disk.temporaryFolder.empty() || ::statvfs(toUtf8(disk.temporaryFolder).c_str(), &space) != 0)
        return std::nullopt;
    // mountPointOf compares text, so symlinks must be resolved first. realpath allocates its
    // result with malloc; it is freed here after its last use.
    if (char* real = ::realpath(toUtf8(disk.temporaryFolder).c_str(), nullptr)) {
        std::string mountinfo;
        readFile("/proc/self/mountinfo", mountinfo, 4 << 20);
        disk.drive = fromUtf8(mountPointOf(real, mountinfo));
        std::free(real);
    }
    // f_bavail leaves out blocks reserved for root. Both counts are in f_frsize units, and
    // widening first keeps the product in 64 bits.
    disk.freeBytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    disk.totalBytes = static_cast<std::uint64_t>(space.f_blocks) * space.f_frsize;
    return disk;
}

std::optional<PowerFacts> gatherPower() {
    const std::string root = "/sys/class/power_supply/";
    bool opened = false;
    const std::vector<std::string> supplies = folderEntries(root, &opened);
    // No readable folder means no power line at all, while an empty folder means a machine without
    // a battery.
    if (!opened) return std::nullopt;

    PowerFacts power;
    // This value also marks that no battery has been seen yet: the first battery changes it, and
    // later ones are then skipped.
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
            power.batteryFlag = batteryStatus == "Charging" ? 8 : 0;
            std::uint32_t capacity = 0;
            power.batteryLifePercent = parseNumber(firstLine(supply + "capacity"), capacity) && capacity <= 100
                                           ? static_cast<std::uint8_t>(capacity)
                                           : kBatteryPercentUnknown;
        } else if (!type.empty()) {
            anySource = true;
            anyOnline = anyOnline || firstLine(supply + "online") == "1";
        }
    }
    // A supply other than a battery decides the AC state; without one it is inferred from the
    // battery's status, and a status not listed here leaves it unknown.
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

std::u16string bcp47LocaleName(std::string_view posixLocale) {
    std::string_view modifier;
    // The modifier comes last, so it is cut before the codeset: "sr_RS.UTF-8@latin" leaves "latin"
    // and "sr_RS", which become "sr-Latn-RS".
    if (const std::size_t at = posixLocale.find('@'); at != std::string_view::npos) {
        modifier = posixLocale.substr(at + 1);
        posixLocale = posixLocale.substr(0, at);
    }
    posixLocale = posixLocale.substr(0, posixLocale.find('.'));
    // Tested after the codeset is gone, so "C.UTF-8" also gives an empty name.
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
    if (!region.empty()) {
        tag += '-';
        tag += region;
    }
    return asciiToUtf16(tag);
}

std::u16string userLocaleName() {
    for (const char* variable : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset. A set LC_ALL ends the search even when it is "C" and
        // the result is empty.
        if (value && *value) return bcp47LocaleName(value);
    }
    return {};
}

void parseKernelRelease(std::string_view release, OsFacts& os) {
    std::uint32_t* const parts[] = {&os.major, &os.minor, &os.build};
    std::size_t at = 0;
    for (std::uint32_t* part : parts) {
        const auto result = std::from_chars(release.data() + at, release.data() + release.size(), *part);
        // from_chars leaves a part it cannot read untouched, so parts already read stay and the
        // rest keep their earlier values.
        if (result.ec != std::errc()) return;
        at = static_cast<std::size_t>(result.ptr - release.data());
        // In "6.1-rc3" the dash ends the numbers after 6 and 1; build is left alone, and "rc3"
        // gives no revision.
        if (at >= release.size() || release[at] != '.') break;
        ++at;
    }
    // The distribution's revision of that kernel: "-18" in "6.1.0-18-amd64".
    if (at < release.size() && release[at] == '-')
        std::from_chars(release.data() + at + 1, release.data() + release.size(), os.updateRevision);
}

std::uint32_t countCpuList(std::string_view list) {
    std::uint32_t count = 0;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view range = trimmed(list.substr(0, comma));
        // The list moves on before the checks, so a range that is skipped cannot stall the loop.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        std::uint32_t first = 0, last = 0;
        const std::size_t dash = range.find('-');
        if (!parseNumber(range.substr(0, dash), first)) continue;
        last = first;
        if (dash != std::string_view::npos && !parseNumber(range.substr(dash + 1), last)) continue;
        // "0-3,8-11" counts 4 + 4 = 8. A reversed range is ignored, as last - first would wrap.
        if (last >= first) count += last - first + 1;
    }
    return count;
}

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
        if (escaped.empty() || escaped[0] != '/') continue;
        std::string point;
        for (std::size_t i = 0; i < escaped.size(); ++i) {
            // The kernel writes blanks and some other characters in octal: "\040" is 0 * 64 + 4 *
            // 8 + 0 = 32, a space. Without decoding, such a mount point could not match path.
            if (escaped[i] == '\\' && i + 3 < escaped.size() && std::isdigit(static_cast<unsigned char>(escaped[i + 1]))) {
                point.push_back(static_cast<char>((escaped[i + 1] - '0') * 64 + (escaped[i + 2] - '0') * 8 + (escaped[i + 3] - '0')));
                i += 3;
            } else {
                point.push_back(escaped[i]);
            }
        }
        // The character after the prefix must be a slash, so "/home" does not hold "/homework/a".
        // "/" needs its own case because that slash is already part of it.
        const bool contains = point == "/" || (path.starts_with(point) && (path.size() == point.size() || path[point.size()] == '/'));
        // The last of equally long ones: a later mount over the same point hides the earlier.
        if (contains && point.size() >= best.size()) best = point;
    }
    return best;
}

std::u16string edidMonitorName(const unsigned char* edid, std::size_t length) {
    // Four 18-byte descriptors from offset 54; a display descriptor starts
    // with three zero bytes and its tag, then 13 bytes ended by LF.
    for (std::size_t at = 54; at + 18 <= std::min<std::size_t>(length, 126); at += 18) {
        // Descriptors start at 54, 72, 90 and 108; a shorter length ends the loop earlier.
        const unsigned char* descriptor = edid + at;
        if (descriptor[0] != 0 || descriptor[1] != 0 || descriptor[2] != 0 || descriptor[3] != 0xFC) continue;
        std::string name;
        for (std::size_t i = 5; i < 18 && descriptor[i] != '\n'; ++i)
            name.push_back(descriptor[i] >= 0x20 && descriptor[i] < 0x7F ? static_cast<char>(descriptor[i]) : '?');
        return asciiToUtf16(trimmed(name));
    }
    return {};
}

std::uint32_t xftDpi(std::string_view resources) {
    double dpi = 0;
    if (!parseNumber(fieldValue(resources, "Xft.dpi", ':'), dpi) || dpi <= 0 || dpi > 10000) return 0;
    return static_cast<std::uint32_t>(dpi);
}

GraphicsFacts gatherPciAdapters(const std::string& sysRoot, const std::vector<std::string>& pciIdDatabases,
                                std::string_view kernelRelease) {
    GraphicsFacts graphics;
    const std::string root = sysRoot + "/bus/pci/devices/";
    const std::vector<std::string> devices = folderEntries(root, &graphics.available);
    graphics.noAdapterText = graphics.available ? u"no PCI display adapter found" : u"PCI devices not readable";
    // The flag from folderEntries only chose the text above. It is now set to true because
    // buildReportText would otherwise print its DXGI line and not show noAdapterText.
    graphics.available = true;
    // The firmware's boot display first, as Windows lists the primary first.
    std::vector<std::pair<bool, AdapterFacts>> found;
    for (const std::string& slot : devices) {
        const std::string device = root + slot;
        // sysfs gives class, subclass and interface in one number: 0x030000 >> 16 is 0x03. An
        // unreadable class reads as 0 and is skipped.
        if ((numberFile<std::uint32_t>(device + "/class", 16) >> 16) != 0x03) continue;
        AdapterFacts adapter;
        adapter.vendorId = numberFile<std::uint32_t>(device + "/vendor", 16);
        adapter.deviceId = numberFile<std::uint32_t>(device + "/device", 16);
        adapter.description = pciDeviceName(pciIdDatabases, adapter.vendorId, adapter.deviceId);
        adapter.driverText = driverText(sysRoot, device, kernelRelease);
        // amdgpu reports its memory pools; other drivers keep them to themselves.
        adapter.dedicatedVideoMemory = numberFile<std::uint64_t>(device + "/mem_info_vram_total");
        adapter.sharedSystemMemory = numberFile<std::uint64_t>(device + "/mem_info_gtt_total");
        adapter.outputs = connectedOutputs(device);
        found.emplace_back(firstLine(device + "/boot_vga") == "1", std::move(adapter));
    }
    // true sorts before false, and the stable sort keeps slot order among equals.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& entry : found) graphics.adapters.push_back(std::move(entry.second));
    return graphics;
}

ReportFacts gatherSystemFacts() {
    ReportFacts facts;
    // gatherOs must run before the adapters are gathered, because its kernel release goes into
    // their driver versions.
    const std::string kernelRelease = gatherOs(facts.os);
    facts.localeName = userLocaleName();
    facts.uptimeMilliseconds = uptimeMilliseconds();
    gatherCpu(facts.cpu);
    gatherMemory(facts.memory);
    facts.graphics =
        gatherPciAdapters("/sys", {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"}, kernelRelease);
    // May block for up to kMonitorWaitMilliseconds until the monitors are published.
    facts.monitors = gatherMonitors();
    facts.disk = gatherDisk();
    facts.power = gatherPower();
    return facts;
}
