// Linux: every blob is linked into the program.
#include "base/embedded_blob.h"

std::span<const unsigned char> programBlob(BlobId id) {
    return linkedBlob(id);
}
