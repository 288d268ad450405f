// Linux: the asset bytes are linked into the program (see assets/), found by
// the same numeric ids the Windows resources use.
#include "content/embedded_package.h"

// Declares the two symbols that bracket one resource: for id 108, quillora_res_108_start and
// quillora_res_108_end. They must match the linked symbol names exactly, so an id without linked
// bytes fails at link time.
#define QUILLORA_RESOURCE(id) \
    extern "C" const unsigned char quillora_res_##id##_start[]; \
    extern "C" const unsigned char quillora_res_##id##_end[];
QUILLORA_RESOURCE(108)
QUILLORA_RESOURCE(110)
QUILLORA_RESOURCE(130)
QUILLORA_RESOURCE(132)
QUILLORA_RESOURCE(135)
QUILLORA_RESOURCE(140)
QUILLORA_RESOURCE(141)
QUILLORA_RESOURCE(142)
QUILLORA_RESOURCE(143)
QUILLORA_RESOURCE(144)
#undef QUILLORA_RESOURCE

namespace {

struct LinkedResource {
    int id;
    const unsigned char* start;
    const unsigned char* end;
};

// The same macro name now yields a table row, so an id must appear in both lists.
#define QUILLORA_RESOURCE(id) {id, quillora_res_##id##_start, quillora_res_##id##_end}
const LinkedResource kLinkedResources[] = {
    QUILLORA_RESOURCE(108), QUILLORA_RESOURCE(110), QUILLORA_RESOURCE(130), QUILLORA_RESOURCE(132),
    QUILLORA_RESOURCE(135), QUILLORA_RESOURCE(140), QUILLORA_RESOURCE(141), QUILLORA_RESOURCE(142),
    QUILLORA_RESOURCE(143), QUILLORA_RESOURCE(144),
};
#undef QUILLORA_RESOURCE

} // namespace

StreamRef openResourceStream(int id) {
    for (const LinkedResource& resource : kLinkedResources) {
        // A resource hidden for a test is passed over like a foreign id, so the caller gets the
        // null of a missing one.
        if (resource.id != id || resourceHiddenForTesting(id)) continue;
        return makeViewStream(resource.start, static_cast<std::size_t>(resource.end - resource.start));
    }
    return nullptr;
}
