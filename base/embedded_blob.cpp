/*
 * Both accessors go through one atomic function pointer, so the lookup can be swapped while other
 * threads read.
 */
#include "base/embedded_blob.h"

#include <atomic>

namespace {
std::atomic<BlobLookup> currentLookup {&programBlob};
}

std::span<const unsigned char> embeddedBlob(BlobId id) {
    return currentLookup.load()(id);
}

std::string_view embeddedText(BlobId id) {
    const std::span<const unsigned char> bytes = embeddedBlob(id);
    // The view borrows the blob's bytes and relies on no terminator.
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

BlobLookup replaceBlobLookup(BlobLookup lookup) {
    return currentLookup.exchange(lookup);
}
