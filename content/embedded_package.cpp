#include "content/embedded_package.h"

#include "base/text.h"

StreamRef openResourceStream(int id) {
    if (!isResourceBlob(id)) return nullptr;
    const std::span<const unsigned char> bytes = embeddedBlob(static_cast<BlobId>(id));
    if (bytes.data() == nullptr) return nullptr;
    return resourceStreamOver(bytes);
}

namespace {

// The address's path: after the scheme and host, up to its query or
// fragment. What a page puts in a query ("?ref=game.html") names no file.
std::u16string_view pathOfAddress(std::u16string_view uri) {
    uri = uri.substr(0, uri.find_first_of(u"?#"));
    if (const std::size_t scheme = uri.find(u"://"); scheme != std::u16string_view::npos) {
        const std::size_t path = uri.find(u'/', scheme + 3);
        uri = path == std::u16string_view::npos ? std::u16string_view() : uri.substr(path);
    }
    return uri;
}

}  // namespace

StreamRef findInPackage(std::u16string_view uri, std::u16string& mimeType) {
    const std::u16string_view path = pathOfAddress(uri);
    for (const PackageEntry& entry : kPackageEntries) {
        if (findIgnoreCase(path, entry.name) == std::u16string_view::npos) continue;
        mimeType = entry.mimeType;
        return openResourceStream(entry.id);
    }
    return nullptr;
}
