#include "shell/x11/splash_renderer.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>

#include "shell/splash_placement.h"
#include "shell/splash_sequence.h"
#include "shell/x11/cairo_png.h"

SplashRenderer::SplashRenderer(Display* display, Window window, int width, int height, double scale)
    : display_(display), window_(window), width_(width), height_(height), scale_(scale) {
    copyContext_ = XCreateGC(display_, window_, 0, nullptr);
    alphaPixmap_ = XCreatePixmap(display_, window_, 1, 1, 8);
    XRenderPictureAttributes repeat {};
    repeat.repeat = RepeatNormal;
    alpha_ = XRenderCreatePicture(display_, alphaPixmap_, XRenderFindStandardFormat(display_, PictStandardA8), CPRepeat,
                                  &repeat);
    createFrame();
}

SplashRenderer::~SplashRenderer() {
    releasePicture();
    releaseFrame();
    if (alpha_) XRenderFreePicture(display_, alpha_);
    if (alphaPixmap_) XFreePixmap(display_, alphaPixmap_);
    if (copyContext_) XFreeGC(display_, copyContext_);
}

void SplashRenderer::createFrame() {
    XWindowAttributes attributes {};
    XGetWindowAttributes(display_, window_, &attributes);
    width_ = std::max(width_, 1);
    height_ = std::max(height_, 1);
    framePixmap_ = XCreatePixmap(display_, window_, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                                 static_cast<unsigned>(attributes.depth));
    frame_ =
        XRenderCreatePicture(display_, framePixmap_, XRenderFindVisualFormat(display_, attributes.visual), 0, nullptr);
    fillBlack({0, 0, width_, height_});
    drawn_ = {};
}

void SplashRenderer::releaseFrame() {
    if (frame_) XRenderFreePicture(display_, frame_);
    frame_ = 0;
    if (framePixmap_) XFreePixmap(display_, framePixmap_);
    framePixmap_ = 0;
}

void SplashRenderer::fillBlack(Rect rect) {
    if (rect.empty()) return;
    const XRenderColor black {0, 0, 0, 0xFFFF};
    XRenderFillRectangle(display_, PictOpSrc, frame_, &black, rect.left, rect.top, static_cast<unsigned>(rect.width()),
                         static_cast<unsigned>(rect.height()));
}

void SplashRenderer::resize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    releaseFrame();
    createFrame();
    scalePicture();
}

void SplashRenderer::releaseScaledPicture() {
    if (picture_ && picture_ != source_) XRenderFreePicture(display_, picture_);
    picture_ = 0;
    placed_ = {};
}

void SplashRenderer::releasePicture() {
    releaseScaledPicture();
    if (source_) XRenderFreePicture(display_, source_);
    source_ = 0;
    pictureWidth_ = pictureHeight_ = 0;
}

// The copy that frames draw, at the size the frame and the scale give.
void SplashRenderer::scalePicture() {
    releaseScaledPicture();
    if (!source_) return;
    placed_ = splashPictureRect(width_, height_, pictureWidth_, pictureHeight_, scale_);
    if (placed_.empty()) return;
    if (placed_.width() == pictureWidth_ && placed_.height() == pictureHeight_) {
        picture_ = source_;
        return;
    }
    const Pixmap pixmap = XCreatePixmap(display_, window_, static_cast<unsigned>(placed_.width()),
                                        static_cast<unsigned>(placed_.height()), 32);
    picture_ =
        XRenderCreatePicture(display_, pixmap, XRenderFindStandardFormat(display_, PictStandardARGB32), 0, nullptr);
    XFreePixmap(display_, pixmap);
    // The transform maps the copy's pixels to the source's.
    XTransform transform {};
    transform.matrix[0][0] = XDoubleToFixed(static_cast<double>(pictureWidth_) / placed_.width());
    transform.matrix[1][1] = XDoubleToFixed(static_cast<double>(pictureHeight_) / placed_.height());
    transform.matrix[2][2] = XDoubleToFixed(1.0);
    XRenderSetPictureTransform(display_, source_, &transform);
    XRenderSetPictureFilter(display_, source_, const_cast<char*>(FilterBilinear), nullptr, 0);
    XRenderComposite(display_, PictOpSrc, source_, 0, picture_, 0, 0, 0, 0, 0, 0,
                     static_cast<unsigned>(placed_.width()), static_cast<unsigned>(placed_.height()));
}

namespace {

// Sends a decoded picture to a new 32-bit pixmap with plain XPutImage
// requests (Cairo's own upload would keep a shared-memory pool of the
// picture's size for the rest of the run). Cairo's ARGB32 is X's ARGB32.
Pixmap uploadPicture(Display* display, Window window, cairo_surface_t* decoded, int width, int height) {
    cairo_surface_flush(decoded);
    unsigned char* data = cairo_image_surface_get_data(decoded);
    const int stride = cairo_image_surface_get_stride(decoded);
    if (cairo_image_surface_get_format(decoded) != CAIRO_FORMAT_ARGB32) {
        // RGB24 leaves the top byte undefined: opaque it is.
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < width; ++x) row[x] |= 0xFF000000u;
        }
    }
    const Pixmap pixmap =
        XCreatePixmap(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height), 32);
    XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 32, ZPixmap, 0,
                                 reinterpret_cast<char*>(data), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, stride);
    if (image) {
        image->byte_order = ImageByteOrder(display) == LSBFirst ? LSBFirst : MSBFirst;
        XInitImage(image);
        GC gc = XCreateGC(display, pixmap, 0, nullptr);
        XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFreeGC(display, gc);
        image->data = nullptr;  // the pixels belong to the decoded surface
        XDestroyImage(image);
    }
    return pixmap;
}

}  // namespace

void SplashRenderer::loadPicture(const StreamRef& stream) {
    releasePicture();
    if (!stream) return;
    cairo_surface_t* decoded = decodePng(*stream);
    const int width = pictureWidth(decoded), height = pictureHeight(decoded);
    if (width > 0 && height > 0) {
        // Uploaded once: every frame then composes on the server.
        const Pixmap pixmap = uploadPicture(display_, window_, decoded, width, height);
        source_ =
            XRenderCreatePicture(display_, pixmap, XRenderFindStandardFormat(display_, PictStandardARGB32), 0, nullptr);
        // The picture keeps the pixmap's contents alive on the server.
        XFreePixmap(display_, pixmap);
        pictureWidth_ = width;
        pictureHeight_ = height;
        scalePicture();
    }
    cairo_surface_destroy(decoded);
}

void SplashRenderer::paint(double opacity, Copy copy) {
    const Rect previous = drawn_;
    Rect now;
    if (picture_ && opacity > 0.0) now = placed_;
    // A frame equal to the one on screen (the holds at full strength) needs
    // neither composing nor copying.
    if (copy == Copy::ChangedPart && now == previous && opacity == drawnOpacity_) return;
    drawnOpacity_ = opacity;
    // Black where the last frame drew, then the picture over it. (pixman,
    // the X server's renderer, has a fast path for Over with a solid mask;
    // Src with a mask, which would spare the fill, has none and is slower.)
    fillBlack(previous);
    if (!now.empty()) {
        if (previous != now) fillBlack(now);
        const auto level = static_cast<unsigned short>(std::clamp(opacity, 0.0, 1.0) * 0xFFFF + 0.5);
        const XRenderColor alpha {0, 0, 0, level};
        XRenderFillRectangle(display_, PictOpSrc, alpha_, &alpha, 0, 0, 1, 1);
        XRenderComposite(display_, PictOpOver, picture_, alpha_, frame_, 0, 0, 0, 0, now.left, now.top,
                         static_cast<unsigned>(now.width()), static_cast<unsigned>(now.height()));
    }
    drawn_ = now;

    int left = 0, top = 0, right = width_, bottom = height_;
    if (copy == Copy::ChangedPart) {
        if (previous.empty() && now.empty()) return;  // black before and after
        const Rect& a = previous.empty() ? now : previous;
        const Rect& b = now.empty() ? previous : now;
        left = std::max(std::min(a.left, b.left), 0);
        top = std::max(std::min(a.top, b.top), 0);
        right = std::min(std::max(a.right, b.right), width_);
        bottom = std::min(std::max(a.bottom, b.bottom), height_);
        if (right <= left || bottom <= top) return;
    }
    XCopyArea(display_, framePixmap_, window_, copyContext_, left, top, static_cast<unsigned>(right - left),
              static_cast<unsigned>(bottom - top), left, top);
    XFlush(display_);
}
