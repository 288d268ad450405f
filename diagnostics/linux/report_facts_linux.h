// Pieces of the Linux fact gatherer that turn raw platform text or bytes into
// report facts; kept apart so they can be checked on fixed input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/report_facts.h"

// A POSIX locale name as a BCP 47 tag: "en_US.UTF-8" gives "en-US",
// "sr_RS@latin" gives "sr-Latn-RS"; "C", "POSIX" and "" give "".
std::u16string bcp47LocaleName(std::string_view posixLocale);

// The locale the user's formats follow: LC_ALL, else LANG.
std::u16string userLocaleName();

// "6.1.0-18-amd64" gives 6, 1, 0 and revision 18; "6.18.44" gives 6, 18,
// 44 and revision 0.
void parseKernelRelease(std::string_view release, OsFacts& os);

// The number of CPUs in a sysfs list such as "0-3,8-11".
std::uint32_t countCpuList(std::string_view list);

// The mount point holding a real (symlink-free) path: the longest mount point
// of a /proc/self/mountinfo text that is the path or a folder above it.
std::string mountPointOf(std::string_view path, std::string_view mountinfo);

// The monitor name descriptor (tag 0xFC) of an EDID block; "" without one.
std::u16string edidMonitorName(const unsigned char* edid, std::size_t length);

// The Xft.dpi value of an X resource database text; 0 when absent.
std::uint32_t xftDpi(std::string_view resources);

// The PCI display adapters (class 03) under a sysfs root, the firmware's
// boot display first; names from the first PCI id database found.
GraphicsFacts gatherPciAdapters(const std::string& sysRoot, const std::vector<std::string>& pciIdDatabases,
                                std::string_view kernelRelease);

struct _XDisplay;

// The monitors of an X connection, read on the thread that owns it; none
// without a display.
std::vector<MonitorFacts> monitorsOf(_XDisplay* display);

// Hands the shell's monitors (read on its X thread) to the report; an empty
// list when there is no display. The report waits this long for them.
void publishMonitors(std::vector<MonitorFacts> monitors);
inline constexpr unsigned kMonitorWaitMilliseconds = 2000;

// The monitors last published; none when nothing is published in time.
std::vector<MonitorFacts> gatherMonitors();
