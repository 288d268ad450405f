// The window icon for _NET_WM_ICON from the bytes of an .ico file: every
// entry, as width, height and then non-premultiplied ARGB pixels row by row.
// Entries may be PNG images (decoded with Cairo) or 32-bit bitmaps.
#pragma once

#include <cstddef>
#include <vector>

std::vector<unsigned long> netWmIconFromIco(const unsigned char* bytes, std::size_t count);
