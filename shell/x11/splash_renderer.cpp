#include "shell/x11/splash_renderer.h"

#include <cairo-xlib.h>

#include "shell/x11/cairo_png.h"

SplashRenderer::SplashRenderer(Display* display, Window window, int width, int height)
    : display_(display), window_(window), width_(width), height_(height) {
    copyContext_ = XCreateGC(display_, window_, 0, nullptr);
    createFrame();
}

SplashRenderer::~SplashRenderer() {
    releasePicture();
    releaseFrame();
    if (copyContext_) XFreeGC(display_, copyContext_);
}

void SplashRenderer::createFrame() {
    XWindowAttributes attributes {};
    XGetWindowAttributes(display_, window_, &attributes);
    const unsigned width = static_cast<unsigned>(width_ > 0 ? width_ : 1);
    const unsigned height = static_cast<unsigned>(height_ > 0 ? height_ : 1);
    pixmap_ = XCreatePixmap(display_, window_, width, height, static_cast<unsigned>(attributes.depth));
    frame_ = cairo_xlib_surface_create(display_, pixmap_, attributes.visual, static_cast<int>(width),
                                       static_cast<int>(height));
}

void SplashRenderer::releaseFrame() {
    if (frame_) cairo_surface_destroy(frame_);
    frame_ = nullptr;
    if (pixmap_) XFreePixmap(display_, pixmap_);
    pixmap_ = 0;
}

void SplashRenderer::resize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    releaseFrame();
    createFrame();
}

void SplashRenderer::releasePicture() {
    if (picture_.surface) cairo_surface_destroy(picture_.surface);
    picture_ = {};
}

void SplashRenderer::loadPicture(const StreamRef& stream) {
    releasePicture();
    if (!stream) return;
    cairo_surface_t* decoded = decodePng(*stream);
    const int width = pictureWidth(decoded), height = pictureHeight(decoded);
    if (width > 0 && height > 0) {
        // Upload once: every frame then composes on the server.
        cairo_surface_t* uploaded = cairo_surface_create_similar(frame_, cairo_surface_get_content(decoded), width,
                                                                 height);
        cairo_t* cr = cairo_create(uploaded);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, decoded, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        picture_ = {uploaded, width, height};
    }
    cairo_surface_destroy(decoded);
}

void SplashRenderer::paint(double opacity) {
    cairo_t* cr = cairo_create(frame_);
    drawSplashFrame(cr, width_, height_, picture_, opacity);
    cairo_destroy(cr);
    cairo_surface_flush(frame_);
    XCopyArea(display_, pixmap_, window_, copyContext_, 0, 0, static_cast<unsigned>(width_),
              static_cast<unsigned>(height_), 0, 0);
    XFlush(display_);
}
