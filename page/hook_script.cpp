/*
 * Gives callers a non-owning view of the script embedded in the program.
 */
#include "page/hook_script.h"

#include "base/embedded_blob.h"

std::string_view hookScriptUtf8() {
    return embeddedText(kHookScript);
}
