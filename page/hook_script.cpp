#include "page/hook_script.h"

extern "C" const unsigned char quillora_hook_script_start[];
extern "C" const unsigned char quillora_hook_script_end[];

std::string_view hookScriptUtf8() {
    return std::string_view(reinterpret_cast<const char*>(quillora_hook_script_start),
                            static_cast<std::size_t>(quillora_hook_script_end - quillora_hook_script_start));
}
