// maskDocumentNames on any text: never longer than its input ("page" only
// ever replaces at least ".htm"), and masking what is masked changes nothing:
// no document name survives.
#include <cstdlib>

#include "diagnostics/session_log.h"
#include "fuzz/fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string message = fuzzText(data, size);
    const std::u16string masked = maskDocumentNames(message);
    if (masked.size() > message.size()) std::abort();
    if (maskDocumentNames(masked) != masked) std::abort();
    return 0;
}
