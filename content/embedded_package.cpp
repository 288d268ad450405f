#include "content/embedded_package.h"

#include <atomic>
#include <cstdint>

#include "base/text.h"

namespace {
// One bit per id from the first icon group on: 108 to 171.
std::atomic<std::uint64_t> hiddenResources {0};
}

void hideResourceForTesting(int id, bool hidden) {
    const int bit = id - kIconGroupMain;
    if (bit < 0 || bit >= 64) return;
    if (hidden) hiddenResources |= std::uint64_t {1} << bit;
    else hiddenResources &= ~(std::uint64_t {1} << bit);
}

bool resourceHiddenForTesting(int id) {
    const int bit = id - kIconGroupMain;
    return bit >= 0 && bit < 64 && (hiddenResources.load() & (std::uint64_t {1} << bit));
}

StreamRef findInPackage(std::u16string_view uri, std::u16string& mimeType) {
    for (const PackageEntry& entry : kPackageEntries) {
        if (findIgnoreCase(uri, entry.name) == std::u16string_view::npos) continue;
        mimeType = entry.mimeType;
        return openResourceStream(entry.id);
    }
    return nullptr;
}
