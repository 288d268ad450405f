// Opening a file beneath a folder so that nothing outside the folder is ever
// read: a symbolic link (or, on Windows, any reparse point) that leads out of
// the folder is refused, and only regular files open. A link that stays
// inside the folder is followed as usual.
#pragma once

#include <string_view>

#include "base/byte_stream.h"

// A read-only stream (other writers denied where the platform can) on the
// regular file that relative (components joined by kPathSeparator) names
// under root; none when it cannot be opened, is not a regular file, or its
// resolution leaves root.
StreamRef openFileBeneath(std::u16string_view root, std::u16string_view relative);
