// The splash sequence as plain arithmetic: which picture a timer tick wants,
// how opaque a painted frame draws it, and where it sits on the frame. The
// windowing side (x11/, win32/) only reads ticks and draws.
#pragma once

#include <cstdint>

inline constexpr unsigned kSplashTimerId = 1;
inline constexpr unsigned kSplashTimerMilliseconds = 30;
inline constexpr std::uint32_t kSplashWarningStart = 3000;
inline constexpr std::uint32_t kSplashEnd = 6000;

// Opacity of the picture on screen t milliseconds after the splash began.
float fadeAlpha(std::uint32_t t);

// The picture a tick at t wants: 0 the logo, 1 the warning.
int splashPhaseAt(std::uint32_t t);
// The package resource of a phase's picture.
int splashResourceFor(int phase);

struct SplashOrigin {
    int x = 0, y = 0;
};
// Top left corner of a picture of its own pixel size centred on the frame;
// negative (cut off equally on both sides) when the picture is larger.
SplashOrigin splashImageOrigin(int frameWidth, int frameHeight, int pictureWidth, int pictureHeight);

// What one timer tick has to do.
struct SplashTick {
    enum Action { Repaint, LoadPictureAndRepaint, HandOff } action = Repaint;
    int resourceId = 0;  // for LoadPictureAndRepaint
};

struct SplashSequence {
    std::uint32_t startTick = 0;
    int phase = -1;  // -1 nothing loaded yet
};

// The tick's decision; records the new phase before the picture is loaded,
// so that a missing or broken picture is not tried again.
SplashTick splashTick(SplashSequence& sequence, std::uint32_t now);
