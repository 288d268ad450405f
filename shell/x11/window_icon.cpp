/*
 * Turns the bytes of an .ico file into one flat list holding width, height and pixels for every
 * image it can use. netWmIconFromIco checks the header and directory, then passes each entry to
 * appendPng or appendBitmap according to its first eight bytes. Both append to the same list and
 * push nothing until their checks pass, so a refused entry leaves no partial image behind.
 */
#include "shell/x11/window_icon.h"

#include <cstdint>
#include <cstring>

#include "shell/x11/cairo_png.h"

namespace {

std::uint32_t read16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}
std::uint32_t read32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Cairo keeps colours multiplied by alpha, so each channel is divided back, with half of alpha
// added to round to the nearest value. In 0x80402000 alpha is 128 and red is 64: (64 * 255 + 64) /
// 128 = 128, and the whole pixel becomes 0x80804000.
unsigned long unpremultiplied(std::uint32_t argb) {
    const std::uint32_t alpha = argb >> 24;
    // Without this the division below would be by zero.
    if (alpha == 0) return 0;
    if (alpha == 255) return argb;
    auto channel = [&](int shift) { return ((((argb >> shift) & 0xFF) * 255 + alpha / 2) / alpha) << shift; };
    return (alpha << 24) | channel(16) | channel(8) | channel(0);
}

bool appendPng(std::vector<unsigned long>& icon, const unsigned char* data, std::size_t size) {
    cairo_surface_t* picture = decodePng(data, size);
    const int width = pictureWidth(picture), height = pictureHeight(picture);
    if (width > 0 && height > 0) {
        cairo_surface_flush(picture);
        cairo_surface_t* argb = picture;
        // Other formats are redrawn as ARGB32, because the loop below reads each pixel as one
        // 32-bit ARGB value.
        if (cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32) {
            argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* cr = cairo_create(argb);
            cairo_set_source_surface(cr, picture, 0, 0);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(argb);
        }
        icon.push_back(static_cast<unsigned long>(width));
        icon.push_back(static_cast<unsigned long>(height));
        const unsigned char* rows = cairo_image_surface_get_data(argb);
        const int stride = cairo_image_surface_get_stride(argb);
        for (int y = 0; y < height; ++y) {
            // Cairo may pad its rows, so the step is the stride in bytes and not width * 4.
            const auto* row = reinterpret_cast<const std::uint32_t*>(rows + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < width; ++x) icon.push_back(unpremultiplied(row[x]));
        }
        if (argb != picture) cairo_surface_destroy(argb);
    }
    cairo_surface_destroy(picture);
    return width > 0 && height > 0;
}

// A BITMAPINFOHEADER with 32 bits per pixel: bottom-up BGRA rows, the height
// counting the AND mask too, which 32-bit entries do not need.
bool appendBitmap(std::vector<unsigned long>& icon, const unsigned char* data, std::size_t size) {
    if (size < 40 || read32(data) < 40) return false;
    const std::uint32_t headerSize = read32(data);
    const auto width = static_cast<std::int32_t>(read32(data + 4));
    // A 32-row image states 64 here, hence the halving.
    const auto height = static_cast<std::int32_t>(read32(data + 8)) / 2;
    if (read16(data + 14) != 32 || width <= 0 || height <= 0 || width > 1024 || height > 1024) return false;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (size < headerSize + pixels * 4) return false;
    icon.push_back(static_cast<unsigned long>(width));
    icon.push_back(static_cast<unsigned long>(height));
    // The last stored row is the top of the picture, so reading backwards gives top-down order.
    for (std::int32_t y = height - 1; y >= 0; --y) {
        const unsigned char* row = data + headerSize + static_cast<std::size_t>(y) * width * 4;
        for (std::int32_t x = 0; x < width; ++x) icon.push_back(read32(row + x * 4));  // BGRA = ARGB little-endian
    }
    return true;
}

}  // namespace

std::vector<unsigned long> netWmIconFromIco(const unsigned char* bytes, std::size_t count) {
    std::vector<unsigned long> icon;
    if (!bytes || count < 6 || read16(bytes) != 0 || read16(bytes + 2) != 1) return icon;
    const std::uint32_t entries = read16(bytes + 4);
    if (count < 6 + static_cast<std::size_t>(entries) * 16) return icon;
    static const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (std::uint32_t i = 0; i < entries; ++i) {
        const unsigned char* entry = bytes + 6 + i * 16;
        const std::uint32_t size = read32(entry + 8), offset = read32(entry + 12);
        // Subtracting avoids a sum that could wrap. With count 100 and offset 90, a size of 20
        // exceeds the 10 bytes left and only this entry is skipped.
        if (offset > count || size > count - offset) continue;
        const unsigned char* data = bytes + offset;
        if (size >= 8 && std::memcmp(data, pngSignature, 8) == 0)
            appendPng(icon, data, size);
        else
            appendBitmap(icon, data, size);
    }
    return icon;
}
