/*
 * Keeps one bit per hidden id and answers an empty span for an id whose bit is set, through a
 * lookup placed before programBlob.
 */
#include "tests/support/hidden_resources.h"

#include <atomic>
#include <cstdint>

#include "base/embedded_blob.h"

namespace {

// One bit per id from the first icon group on: 108 to 171.
std::atomic<std::uint64_t> hiddenResources {0};

std::span<const unsigned char> unlessHidden(BlobId id) {
    return resourceHiddenForTesting(id) ? std::span<const unsigned char> {} : programBlob(id);
}

}  // namespace

void hideResourceForTesting(int id, bool hidden) {
    const int bit = id - kIconGroupMain;
    if (bit < 0 || bit >= 64) return;
    if (hidden)
        hiddenResources |= std::uint64_t {1} << bit;
    else
        hiddenResources &= ~(std::uint64_t {1} << bit);
    // The initializer runs once: the first in-range call replaces the lookup, and with no bit set
    // it passes through to programBlob.
    static const bool installed = (replaceBlobLookup(&unlessHidden), true);
    (void)installed;
}

bool resourceHiddenForTesting(int id) {
    const int bit = id - kIconGroupMain;
    return bit >= 0 && bit < 64 && (hiddenResources.load() & (std::uint64_t {1} << bit));
}
