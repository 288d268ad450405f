/*
 * Decodes PNG data into Cairo surfaces by letting Cairo pull bytes through a callback; the buffer
 * overload wraps its bytes in a stream and takes the same path.
 */
#include "shell/x11/cairo_png.h"

namespace {

// Cairo needs exactly length bytes, but one read may give fewer: 8 can arrive as 5, then 3.
// Running dry earlier is an error.
cairo_status_t readFromStream(void* closure, unsigned char* data, unsigned int length) {
    auto& stream = *static_cast<ByteStream*>(closure);
    while (length > 0) {
        const std::size_t got = stream.read(data, length);
        if (got == 0) return CAIRO_STATUS_READ_ERROR;
        data += got;
        length -= static_cast<unsigned int>(got);
    }
    return CAIRO_STATUS_SUCCESS;
}

// Null, failed and non-image surfaces are all refused, so both size getters give 0 for them.
bool usable(cairo_surface_t* picture) {
    return picture && cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS &&
           cairo_surface_get_type(picture) == CAIRO_SURFACE_TYPE_IMAGE;
}

}  // namespace

cairo_surface_t* decodePng(ByteStream& stream) {
    return cairo_image_surface_create_from_png_stream(readFromStream, &stream);
}

cairo_surface_t* decodePng(const unsigned char* bytes, std::size_t count) {
    const StreamRef stream = makeViewStream(bytes, count);
    return decodePng(*stream);
}

int pictureWidth(cairo_surface_t* picture) {
    return usable(picture) ? cairo_image_surface_get_width(picture) : 0;
}

int pictureHeight(cairo_surface_t* picture) {
    return usable(picture) ? cairo_image_surface_get_height(picture) : 0;
}
