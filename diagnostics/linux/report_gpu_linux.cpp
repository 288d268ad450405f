// The PCI display adapters of the report on Linux, read from sysfs: class,
// ids, the bound driver, the memory pools amdgpu reports and the connected
// DRM outputs, with names from the installed PCI id database. Linux has no
// Direct3D feature level probe: adapters keep level 0.
#include "diagnostics/linux/report_facts_linux.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "diagnostics/linux/system_files_linux.h"

using namespace system_files;

namespace {

// The device's name in the first PCI id database that is installed.
std::u16string pciDeviceName(const std::vector<std::string>& databases, std::uint32_t vendorId,
                             std::uint32_t deviceId) {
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
        return {};
    }
    return {};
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
            if (connector.compare(0, card.size() + 1, card + "-") != 0) continue;
            if (firstLine(drm + card + "/" + connector + "/status") == "connected")
                outputs.push_back(fromUtf8(connector.substr(card.size() + 1)));
        }
    }
    return outputs;
}

}  // namespace

GraphicsFacts gatherPciAdapters(const std::string& sysRoot, const std::vector<std::string>& pciIdDatabases,
                                std::string_view kernelRelease) {
    GraphicsFacts graphics;
    const std::string root = sysRoot + "/bus/pci/devices/";
    const std::vector<std::string> devices = folderEntries(root, &graphics.available);
    graphics.noAdapterText = graphics.available ? u"no PCI display adapter found" : u"PCI devices not readable";
    graphics.available = true;
    // The firmware's boot display first, as Windows lists the primary first.
    std::vector<std::pair<bool, AdapterFacts>> found;
    for (const std::string& slot : devices) {
        const std::string device = root + slot;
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
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& entry : found) graphics.adapters.push_back(std::move(entry.second));
    return graphics;
}
