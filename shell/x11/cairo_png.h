// PNG decoding with Cairo from the program's byte streams and buffers.
#pragma once

#include <cairo.h>

#include <cstddef>

#include "base/byte_stream.h"

// A decoded picture, or an error surface (cairo_surface_status) when the
// bytes are no PNG. The caller destroys it.
cairo_surface_t* decodePng(ByteStream& stream);
cairo_surface_t* decodePng(const unsigned char* bytes, std::size_t count);

// Width and height of a decoded picture; 0 and 0 for an error surface.
int pictureWidth(cairo_surface_t* picture);
int pictureHeight(cairo_surface_t* picture);
