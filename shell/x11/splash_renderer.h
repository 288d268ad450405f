// The splash window's drawing on X11: a server-side frame (a pixmap) that
// each paint composes and copies to the window in one XCopyArea, and the
// phase's picture uploaded to the server once, right after its decoding.
#pragma once

#include <X11/Xlib.h>
#include <cairo.h>

#include "content/byte_stream.h"
#include "shell/x11/splash_drawing.h"

class SplashRenderer {
public:
    SplashRenderer(Display* display, Window window, int width, int height);
    ~SplashRenderer();
    SplashRenderer(const SplashRenderer&) = delete;
    SplashRenderer& operator=(const SplashRenderer&) = delete;

    // The window's new client size.
    void resize(int width, int height);
    // Decodes a PNG into the held picture (none when stream is none or the
    // bytes do not decode); the previous picture is released first.
    void loadPicture(const StreamRef& stream);
    void releasePicture();
    bool hasPicture() const { return picture_.surface != nullptr; }
    // Composes one frame with the picture at the opacity and copies it.
    void paint(double opacity);

private:
    void createFrame();
    void releaseFrame();

    Display* display_;
    Window window_;
    int width_, height_;
    Pixmap pixmap_ = 0;
    GC copyContext_ = nullptr;
    cairo_surface_t* frame_ = nullptr;
    SplashPicture picture_;
};
