/*
 * Builds a splash frame in layers: black first, then the picture over it with its opacity. The
 * scaled variant takes its black from the plain frame and paints a resized copy on top. Clip,
 * operator and source are changed on the frame between save and restore, so the caller's context
 * gets its own back.
 */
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
    // SOURCE replaces the frame's pixels instead of blending with them.
    cairo_set_operator(frame, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(frame, 0, 0, 0);
    cairo_rectangle(frame, 0, 0, frameWidth, frameHeight);
    cairo_fill(frame);
    cairo_restore(frame);
    drawSplashImage(frame, frameWidth, frameHeight, picture, opacity);
}

void drawScaledSplashFrame(cairo_t* frame, int frameWidth, int frameHeight, const SplashPicture& picture,
                           SplashRect rect, double opacity) {
    // The empty picture makes drawSplashImage return early, so this leaves plain black, which also
    // stays when the check below returns.
    drawSplashFrame(frame, frameWidth, frameHeight, {}, 0.0);
    if (!picture.surface || opacity <= 0.0 || rect.width <= 0 || rect.height <= 0) return;
    cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.width, rect.height);
    cairo_t* copy = cairo_create(scaled);
    // A 1920x1080 picture into a 960x540 rect gives 0.5 both ways; without the casts integer
    // division would give 0.
    cairo_scale(copy, static_cast<double>(rect.width) / picture.width,
                static_cast<double>(rect.height) / picture.height);
    cairo_set_source_surface(copy, picture.surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(copy), CAIRO_FILTER_BILINEAR);
    cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
    cairo_paint(copy);
    cairo_destroy(copy);
    cairo_save(frame);
    cairo_rectangle(frame, rect.left, rect.top, rect.width, rect.height);
    cairo_clip(frame);
    cairo_set_source_surface(frame, scaled, rect.left, rect.top);
    cairo_paint_with_alpha(frame, opacity);
    cairo_restore(frame);
    cairo_surface_destroy(scaled);
}
