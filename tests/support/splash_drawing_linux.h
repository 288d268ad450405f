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
