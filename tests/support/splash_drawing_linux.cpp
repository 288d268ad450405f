#include "tests/support/splash_drawing_linux.h"

#include "shell/splash_sequence.h"

void drawSplashImage(cairo_t* frame, int frameWidth, int frameHeight, const SplashPicture& picture, double opacity) {
    if (!picture.surface || opacity <= 0.0 || picture.width <= 0 || picture.height <= 0) return;
    const SplashOrigin origin = splashImageOrigin(frameWidth, frameHeight, picture.width, picture.height);
    cairo_save(frame);
    cairo_rectangle(frame, origin.x, origin.y, picture.width, picture.height);
    cairo_clip(frame);
    cairo_set_source_surface(frame, picture.surface, origin.x, origin.y);
    cairo_paint_with_alpha(frame, opacity);
    cairo_restore(frame);
}

void drawSplashFrame(cairo_t* frame, int frameWidth, int frameHeight, const SplashPicture& picture, double opacity) {
    cairo_save(frame);
    cairo_set_operator(frame, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(frame, 0, 0, 0);
    cairo_rectangle(frame, 0, 0, frameWidth, frameHeight);
    cairo_fill(frame);
    cairo_restore(frame);
    drawSplashImage(frame, frameWidth, frameHeight, picture, opacity);
}
