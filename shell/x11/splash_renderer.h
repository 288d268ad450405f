// The splash window's drawing on X11: a server-side frame (a pixmap) that
// each paint composes and copies to the window in one XCopyArea, and the
// phase's picture uploaded to the server once, right after its decoding.
//
// Composing is XRender on the server: the picture's rectangle filled black,
// then the picture Over it through a solid alpha mask, which is what
// drawSplashFrame draws with Cairo; the rest of the frame stays black from
// its creation. On a scaled screen, or one too small for it, the picture is
// scaled once on the server (bilinear) to the size splashPictureRect gives,
// and the frames compose that copy.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>
#include <cairo.h>

#include "base/byte_stream.h"
#include "base/geometry.h"

class SplashRenderer {
public:
    // scale: the screen's (base/screen_scale.h pictureScale).
    SplashRenderer(Display* display, Window window, int width, int height, double scale = 1.0);
    ~SplashRenderer();
    SplashRenderer(const SplashRenderer&) = delete;
    SplashRenderer& operator=(const SplashRenderer&) = delete;

    // The window's new client size.
    void resize(int width, int height);
    // Decodes a PNG into the held picture (none when stream is none or the
    // bytes do not decode); the previous picture is released first.
    void loadPicture(const StreamRef& stream);
    void releasePicture();
    bool hasPicture() const { return source_ != 0; }

    // Composes one frame with the picture at the opacity and copies it to
    // the window in one XCopyArea: the whole frame after an exposure, else
    // the part that can differ from what the window shows (the picture's
    // rectangle now and in the frame before; the rest is black on both).
    enum class Copy { ChangedPart, WholeFrame };
    void paint(double opacity, Copy copy = Copy::ChangedPart);

private:
    void createFrame();
    void releaseFrame();
    void fillBlack(Rect rect);
    void scalePicture();
    void releaseScaledPicture();

    Display* display_;
    Window window_;
    int width_, height_;
    Pixmap framePixmap_ = 0;
    Picture frame_ = 0;
    Pixmap alphaPixmap_ = 0;
    Picture alpha_ = 0;  // 1 x 1, repeated: the opacity
    GC copyContext_ = nullptr;

    double scale_;
    Picture source_ = 0;  // the uploaded picture, at its own size
    int pictureWidth_ = 0, pictureHeight_ = 0;
    Picture picture_ = 0;  // what frames draw: source_, or its scaled copy
    Rect placed_;          // where picture_ goes on the frame
    Rect drawn_;           // what the last frame drew besides black
    double drawnOpacity_ = -1;
};
