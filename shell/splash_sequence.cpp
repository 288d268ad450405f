/*
 * Drives the splash from elapsed milliseconds: splashTick picks the phase and its picture and ends
 * the sequence, and fadeAlpha gives the opacity on the same clock.
 */
#include "shell/splash_sequence.h"

#include "content/embedded_package.h"

// Each picture fades in for 800 ms, holds for 1400 and fades out for 800, so 400, 2600 and 3400
// all give 0.5. At 3000 the opacity is zero, just where splashPhaseAt changes the picture.
float fadeAlpha(std::uint32_t t) {
    const float ms = static_cast<float>(t);
    float alpha = 0.0f;
    if (t < 800)
        alpha = ms / 800.0f;
    else if (t <= 2200)
        alpha = 1.0f;
    else if (t < 3000)
        alpha = (3000.0f - ms) / 800.0f;
    else if (t < 3800)
        alpha = (ms - 3000.0f) / 800.0f;
    else if (t <= 5200)
        alpha = 1.0f;
    else if (t <= 6000)
        alpha = (6000.0f - ms) / 800.0f;
    if (alpha < 0.0f) return 0.0f;
    if (alpha > 1.0f) return 1.0f;
    return alpha;
}

int splashPhaseAt(std::uint32_t t) {
    return t >= kSplashWarningStart ? 1 : 0;
}

int splashResourceFor(int phase) {
    return phase == 0 ? kSplashLogo : kSplashWarning;
}

SplashOrigin splashImageOrigin(int frameWidth, int frameHeight, int pictureWidth, int pictureHeight) {
    // C++ division truncates toward zero, as the placement wants.
    return {(frameWidth - pictureWidth) / 2, (frameHeight - pictureHeight) / 2};
}

SplashTick splashTick(SplashSequence& sequence, std::uint32_t now) {
    // Unsigned 32-bit difference: a wrap of the tick counter does no harm.
    const std::uint32_t t = now - sequence.startTick;
    if (t >= kSplashEnd) return {SplashTick::HandOff, 0};
    const int wanted = splashPhaseAt(t);
    // The starting phase of -1 matches neither picture, so the first tick before kSplashEnd loads
    // one.
    if (wanted == sequence.phase) return {SplashTick::Repaint, 0};
    sequence.phase = wanted;
    return {SplashTick::LoadPictureAndRepaint, splashResourceFor(wanted)};
}
