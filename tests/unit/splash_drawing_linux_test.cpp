/*
 * Checks where the splash picture lands in a frame and how strongly it is drawn, by reading pixels
 * back from cairo surfaces in memory, without a display. A picture whose colours encode their own
 * position is drawn by drawSplashFrame onto a white Frame, and gradientAt gives the colour to
 * expect for a picture position. The remaining tests decode the embedded pictures, and bytes that
 * are no picture, with decodePng. Each test destroys the picture it made, while Frame frees its
 * own surface.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>

#include "content/embedded_package.h"
#include "shell/x11/cairo_png.h"
#include "tests/support/splash_drawing_linux.h"

namespace {

// An opaque picture whose every pixel tells where it came from: red is the
// column, green the row (each mod 256), blue full.
cairo_surface_t* gradientPicture(int width, int height) {
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    auto* data = cairo_image_surface_get_data(picture);
    // Rows may be padded, so a row's start is found from the stride in bytes and not from the
    // width.
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        // Full blue keeps even the pixel at (0, 0) apart from black. Position (17, 115) becomes
        // 0x1173FF.
        for (int x = 0; x < width; ++x) row[x] = 0xFF000000u | ((x & 0xFF) << 16) | ((y & 0xFF) << 8) | 0xFF;
    }
    // Tells cairo that the pixels were changed behind its back; without it, drawing could use
    // older contents.
    cairo_surface_mark_dirty(picture);
    return picture;
}

struct Frame {
    Frame(int width, int height)
        : width(width), height(height), surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {
        // Start from white, so that the black fill is seen to happen.
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    ~Frame() { cairo_surface_destroy(surface); }

    void draw(cairo_surface_t* picture, int pictureWidth, int pictureHeight, double opacity) {
        cairo_t* cr = cairo_create(surface);
        drawSplashFrame(cr, width, height, {picture, pictureWidth, pictureHeight}, opacity);
        cairo_destroy(cr);
        // Finishes pending drawing before pixel reads the memory directly.
        cairo_surface_flush(surface);
    }
    std::uint32_t pixel(int x, int y) const {
        // The top byte is unused in this format and may hold anything, so it is masked off.
        const auto* data = cairo_image_surface_get_data(surface);
        return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x] & 0xFFFFFF;
    }

    int width, height;
    cairo_surface_t* surface;
};

std::uint32_t gradientAt(int x, int y) {
    return ((x & 0xFF) << 16) | ((y & 0xFF) << 8) | 0xFF;
}

}  // namespace

// The warning on a 1366 x 768 screen sits at (-17, -115): the frame's
// corners show the picture's pixels (17, 115) and (17 + 1365, 115 + 767).
TEST(SplashDrawing, LargerPictureIsCutEquallyAtAllEdges) {
    cairo_surface_t* picture = gradientPicture(1400, 998);
    Frame frame(1366, 768);
    frame.draw(picture, 1400, 998, 1.0);
    EXPECT_EQ(frame.pixel(0, 0), gradientAt(17, 115));
    EXPECT_EQ(frame.pixel(1365, 767), gradientAt(17 + 1365, 115 + 767));
    EXPECT_EQ(frame.pixel(1365, 0), gradientAt(17 + 1365, 115));
    EXPECT_EQ(frame.pixel(0, 767), gradientAt(17, 115 + 767));
    cairo_surface_destroy(picture);
}

TEST(SplashDrawing, SmallerPictureIsCentredOnBlackAtItsOwnSize) {
    cairo_surface_t* picture = gradientPicture(693, 354);
    Frame frame(1920, 1080);
    frame.draw(picture, 693, 354, 1.0);
    // (1920 - 693) / 2 is 613.5 and is cut to 613; (1080 - 354) / 2 is 363.
    EXPECT_EQ(frame.pixel(613, 363), gradientAt(0, 0));
    EXPECT_EQ(frame.pixel(613 + 692, 363 + 353), gradientAt(692, 353));
    // One pixel beyond the left, top, right and bottom edge, then the frame's corner: a picture
    // shifted or enlarged by one pixel would show.
    for (const auto& [x, y] : {std::pair {612, 363}, {613, 362}, {613 + 693, 500}, {700, 363 + 354}, {0, 0}})
        EXPECT_EQ(frame.pixel(x, y), 0u) << x << "," << y;
    cairo_surface_destroy(picture);
}

TEST(SplashDrawing, OpacityScalesThePictureOverBlackAndZeroDrawsNothing) {
    cairo_surface_t* picture = gradientPicture(10, 10);
    Frame frame(20, 20);
    frame.draw(picture, 10, 10, 0.5);
    const std::uint32_t half = frame.pixel(5, 5);  // the picture's (0, 0): blue 255
    // Half of 255 is 127.5, so either neighbour is accepted.
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 128, 1);
    // The frame still holds the half-bright picture, so black here shows that the background is
    // painted again at zero opacity.
    frame.draw(picture, 10, 10, 0.0);
    EXPECT_EQ(frame.pixel(5, 5), 0u);
    frame.draw(nullptr, 0, 0, 1.0);  // no picture: black
    EXPECT_EQ(frame.pixel(5, 5), 0u);
    cairo_surface_destroy(picture);
}

TEST(SplashPictures, BothResourcesDecodeAtTheirOwnSizes) {
    const struct { int id, width, height; } cases[] = {{kSplashLogo, 693, 354}, {kSplashWarning, 1400, 998}};
    for (const auto& c : cases) {
        const StreamRef stream = openResourceStream(c.id);
        ASSERT_TRUE(stream) << c.id;
        cairo_surface_t* picture = decodePng(*stream);
        EXPECT_EQ(pictureWidth(picture), c.width) << c.id;
        EXPECT_EQ(pictureHeight(picture), c.height) << c.id;
        cairo_surface_destroy(picture);
    }
}

TEST(SplashPictures, BytesThatAreNoPngReadAsSizeZero) {
    const unsigned char garbage[] = "\x89PNG not really";
    // The data begins like a PNG and then breaks off. The result reads as zero by zero and is
    // still destroyed like any other picture.
    cairo_surface_t* picture = decodePng(garbage, sizeof garbage);
    EXPECT_EQ(pictureWidth(picture), 0);
    EXPECT_EQ(pictureHeight(picture), 0);
    cairo_surface_destroy(picture);
}
