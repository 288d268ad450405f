/*
 * Sizes a splash picture for a frame, shrinking it only when the scaled picture overflows, and
 * leaves the centring to splashImageOrigin.
 */
#include "shell/splash_placement.h"

#include <cmath>
#include <cstdint>

#include "shell/splash_sequence.h"

Rect splashPictureRect(int frameWidth, int frameHeight, int pictureWidth, int pictureHeight, double scale) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) return {};
    int width = static_cast<int>(std::lround(pictureWidth * scale));
    int height = static_cast<int>(std::lround(pictureHeight * scale));
    // Once shrinking is needed the scale drops out: 800x600 at 1.5 gives 1200x900, too big for a
    // 1000x600 frame; 600000 against 480000 makes the height the limit, and 800x600 results.
    if (width > frameWidth || height > frameHeight) {
        // In integers: the side that limits is the one with the smaller
        // frame-to-picture ratio.
        const std::int64_t byWidth = std::int64_t {frameWidth} * pictureHeight;
        const std::int64_t byHeight = std::int64_t {frameHeight} * pictureWidth;
        if (byWidth <= byHeight) {
            width = frameWidth;
            height = static_cast<int>(byWidth / pictureWidth);
        } else {
            height = frameHeight;
            width = static_cast<int>(byHeight / pictureHeight);
        }
    }
    const SplashOrigin origin = splashImageOrigin(frameWidth, frameHeight, width, height);
    return rectAt(origin.x, origin.y, width, height);
}
