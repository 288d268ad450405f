// Linux: the asset bytes are linked into the program; a view reads them in
// place.
#include "content/embedded_package.h"

StreamRef resourceStreamOver(std::span<const unsigned char> bytes) {
    return makeViewStream(bytes.data(), bytes.size());
}
