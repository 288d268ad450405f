// One splash frame drawn with Cairo: black, then the picture centred at its
// own pixel size with the given opacity. Works on any Cairo surface (the
// window's server-side frame, or an image in tests and benchmarks).
#pragma once

#include <cairo.h>

struct SplashPicture {
    cairo_surface_t* surface = nullptr;  // none: nothing to draw
    int width = 0, height = 0;
};

void drawSplashImage(cairo_t* frame, int frameWidth, int frameHeight, const SplashPicture& picture, double opacity);
void drawSplashFrame(cairo_t* frame, int frameWidth, int frameHeight, const SplashPicture& picture, double opacity);

// The same frame with the picture scaled (bilinear) into rect, as the X11
// renderer draws it on a scaled or small screen: scaled once into a copy of
// rect's size, then that copy painted with the opacity.
struct SplashRect {
    int left = 0, top = 0, width = 0, height = 0;
};
void drawScaledSplashFrame(cairo_t* frame, int frameWidth, int frameHeight, const SplashPicture& picture,
                           SplashRect rect, double opacity);
