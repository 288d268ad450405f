// findInPackage on any URI: it answers exactly when a table name occurs in
// the URI ignoring ASCII case, with the first such row's type and bytes, and
// otherwise leaves the type untouched.
#include <cstdlib>

#include "content/embedded_package.h"
#include "fuzz/fuzz_text.h"
#include "base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string uri = fuzzText(data, size);
    std::u16string type = u"untouched";
    const StreamRef stream = findInPackage(uri, type);

    const PackageEntry* expected = nullptr;
    for (const PackageEntry& entry : kPackageEntries) {
        std::u16string lowerUri(uri), lowerName(entry.name);
        for (char16_t& c : lowerUri) c = asciiLower(c);
        for (char16_t& c : lowerName) c = asciiLower(c);
        if (lowerUri.find(lowerName) != std::u16string::npos) {
            expected = &entry;
            break;
        }
    }
    if (!expected) {
        if (stream || type != u"untouched") std::abort();
        return 0;
    }
    if (!stream || type != expected->mimeType) std::abort();
    std::uint64_t bytes = 0, reference = 0;
    const StreamRef direct = openResourceStream(expected->id);
    if (!stream->size(bytes) || !direct || !direct->size(reference) || bytes != reference || bytes == 0) std::abort();
    return 0;
}
