#include "content/embedded_package.h"

#include <atomic>

#include "shell/text.h"

namespace {
std::atomic<unsigned> hiddenResources {0};
}

void hideResourceForTesting(int id, bool hidden) {
    const int bit = id - kIconGroupMain;
    if (bit < 0 || bit >= 32) return;
    if (hidden) hiddenResources |= 1u << bit;
    else hiddenResources &= ~(1u << bit);
}

bool resourceHiddenForTesting(int id) {
    const int bit = id - kIconGroupMain;
    return bit >= 0 && bit < 32 && (hiddenResources.load() & (1u << bit));
}

StreamRef findInPackage(std::u16string_view uri, std::u16string& mimeType) {
    for (const PackageEntry& entry : kPackageEntries) {
        if (findIgnoreCase(uri, entry.name) == std::u16string_view::npos) continue;
        mimeType = entry.mimeType;
        return openResourceStream(entry.id);
    }
    return nullptr;
}
