#include "content/embedded_package.h"

#include "base/text.h"

StreamRef openResourceStream(int id) {
    if (!isResourceBlob(id)) return nullptr;
    const std::span<const unsigned char> bytes = embeddedBlob(static_cast<BlobId>(id));
    if (bytes.data() == nullptr) return nullptr;
    return resourceStreamOver(bytes);
}

StreamRef findInPackage(std::u16string_view uri, std::u16string& mimeType) {
    for (const PackageEntry& entry : kPackageEntries) {
        if (findIgnoreCase(uri, entry.name) == std::u16string_view::npos) continue;
        mimeType = entry.mimeType;
        return openResourceStream(entry.id);
    }
    return nullptr;
}
