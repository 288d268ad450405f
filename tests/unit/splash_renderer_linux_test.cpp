// The splash renderer's frames on a real X server (an Xvfb of the test's
// own) against the reference drawing with Cairo: the same pixels at every
// opacity, with the picture centred at its size on the screen's scale, made
// smaller to fit a screen too small for it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "content/embedded_package.h"
#include "shell/x11/cairo_png.h"
#include "tests/support/splash_drawing_linux.h"
#include "shell/splash_placement.h"
#include "shell/x11/splash_renderer.h"
#include "unit/support/private_x_server.h"

namespace {

constexpr int kWidth = 1366, kHeight = 768;

class SplashRendererOnX : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = startPrivateXServer(kWidth, kHeight);
        ASSERT_FALSE(server_.display.empty()) << "Xvfb did not start";
        const std::string name = server_.display;
        display_ = XOpenDisplay(name.c_str());
        ASSERT_NE(display_, nullptr);
        XSetWindowAttributes attributes {};
        attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWBackPixel, &attributes);
        XMapRaised(display_, window_);
        XSync(display_, False);
    }
    static void TearDownTestSuite() {
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
        stopPrivateXServer(server_);
    }

    // The largest channel difference between the window and the reference.
    static int worstDifference(int resourceId, double opacity, double scale = 1.0) {
        SplashRenderer renderer(display_, window_, kWidth, kHeight, scale);
        renderer.loadPicture(openResourceStream(resourceId));
        renderer.paint(opacity, SplashRenderer::Copy::WholeFrame);
        XImage* shown = XGetImage(display_, window_, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);

        cairo_surface_t* decoded = decodePng(*openResourceStream(resourceId));
        cairo_surface_t* expected = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        cairo_t* cr = cairo_create(expected);
        const Rect rect = splashPictureRect(kWidth, kHeight, pictureWidth(decoded), pictureHeight(decoded), scale);
        drawScaledSplashFrame(cr, kWidth, kHeight, {decoded, pictureWidth(decoded), pictureHeight(decoded)},
                              {rect.left, rect.top, rect.width(), rect.height()}, opacity);
        cairo_destroy(cr);
        cairo_surface_flush(expected);

        int worst = 0;
        const unsigned char* rows = cairo_image_surface_get_data(expected);
        const int stride = cairo_image_surface_get_stride(expected);
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(rows + y * stride);
            for (int x = 0; x < kWidth; ++x) {
                const unsigned long got = XGetPixel(shown, x, y);
                for (const int shift : {0, 8, 16}) {
                    const int difference =
                        std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((row[x] >> shift) & 0xFF));
                    worst = std::max(worst, difference);
                }
            }
        }
        XDestroyImage(shown);
        cairo_surface_destroy(expected);
        cairo_surface_destroy(decoded);
        return worst;
    }

    static PrivateXServer server_;
    static Display* display_;
    static Window window_;
};

PrivateXServer SplashRendererOnX::server_;
Display* SplashRendererOnX::display_ = nullptr;
Window SplashRendererOnX::window_ = 0;

}  // namespace

// Pictures drawn at their own size match to the rounding of the blend; scaled
// ones to the rounding of two bilinear scalers (the X server's and Cairo's).
int tolerance(int resourceId, double scale) {
    cairo_surface_t* decoded = decodePng(*openResourceStream(resourceId));
    const int width = pictureWidth(decoded), height = pictureHeight(decoded);
    cairo_surface_destroy(decoded);
    const Rect rect = splashPictureRect(kWidth, kHeight, width, height, scale);
    return rect.width() == width && rect.height() == height ? 2 : 8;
}

TEST_F(SplashRendererOnX, FramesMatchTheReferenceDrawingAtEveryOpacity) {
    for (const int id : {kSplashLogo, kSplashWarning}) {
        for (const double opacity : {0.0, 0.1, 0.5, 0.9, 1.0})
            EXPECT_LE(worstDifference(id, opacity), tolerance(id, 1.0))
                << "picture " << id << " at opacity " << opacity;
    }
}

// On a scaled screen, and with a picture too large for the screen (the
// warning here at every scale, the logo at 2x): scaled into the rectangle
// splashPictureRect gives, at every opacity.
TEST_F(SplashRendererOnX, ScaledFramesMatchTheReferenceDrawing) {
    for (const double scale : {1.0, 1.5, 2.0}) {
        for (const int id : {kSplashLogo, kSplashWarning}) {
            for (const double opacity : {0.5, 1.0})
                EXPECT_LE(worstDifference(id, opacity, scale), tolerance(id, scale))
                    << "picture " << id << " at scale " << scale << ", opacity " << opacity;
        }
    }
}

// From the logo to the warning and back to nothing: what the earlier frame
// drew is gone from the next, although only the changed part is copied.
TEST_F(SplashRendererOnX, ChangedPartCopiesLeaveNothingBehind) {
    SplashRenderer renderer(display_, window_, kWidth, kHeight);
    renderer.paint(0.0, SplashRenderer::Copy::WholeFrame);
    renderer.loadPicture(openResourceStream(kSplashWarning));
    renderer.paint(1.0);
    renderer.loadPicture(openResourceStream(kSplashLogo));
    renderer.paint(0.5);
    renderer.paint(0.5);  // unchanged: nothing to do
    renderer.releasePicture();
    renderer.paint(1.0);
    XImage* shown = XGetImage(display_, window_, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    unsigned long lit = 0;
    for (int y = 0; y < kHeight; y += 3)
        for (int x = 0; x < kWidth; x += 3) lit += (XGetPixel(shown, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(shown);
    EXPECT_EQ(lit, 0u);
}
