#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "content/embedded_package.h"
#include "shell/splash_sequence.h"

TEST(SplashFade, FollowsThePhasesOfBothPictures) {
    const struct {
        std::uint32_t t;
        float alpha;
    } cases[] = {
        {0, 0.0f},    {400, 0.5f},  {800, 1.0f},           {1500, 1.0f},
        {2200, 1.0f}, {2600, 0.5f}, {2999, 1.0f / 800.0f}, {3000, 0.0f},
        {3400, 0.5f}, {3800, 1.0f}, {5200, 1.0f},          {5600, 0.5f},
        {6000, 0.0f}, {6001, 0.0f}, {7000, 0.0f},          {0xFFFFFFFFu, 0.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(fadeAlpha(c.t), c.alpha) << "t = " << c.t;
}

TEST(SplashPlacement, CentresAtOwnSizeTruncatingTowardZero) {
    const struct {
        int frameWidth, frameHeight, width, height, x, y;
    } cases[] = {
        {1920, 1080, 693, 354, 613, 363},                                      // logo
        {1920, 1080, 1400, 998, 260, 41},                                      // warning
        {1366, 768, 693, 354, 336, 207},   {1366, 768, 1400, 998, -17, -115},  // cut off at all four edges
        {1365, 768, 1400, 998, -17, -115},                                     // -35 / 2 is -17, not -18
        {1400, 998, 1400, 998, 0, 0},
    };
    for (const auto& c : cases) {
        const SplashOrigin origin = splashImageOrigin(c.frameWidth, c.frameHeight, c.width, c.height);
        EXPECT_EQ(origin.x, c.x) << c.frameWidth << "x" << c.frameHeight << " picture " << c.width;
        EXPECT_EQ(origin.y, c.y) << c.frameWidth << "x" << c.frameHeight << " picture " << c.width;
    }
}

// The ticks of a whole run, 30 ms apart from a start near the counter's
// wrap: the logo is loaded on the first tick, the warning on the first one
// at or after 3000 ms, and the hand-off comes on the first one at or after
// 6000 ms, with nothing loaded then.
TEST(SplashTicks, LoadEachPictureOnceAndHandOffAtSixSeconds) {
    const std::uint32_t start = 0xFFFFFFFFu - 1000;
    SplashSequence sequence {start, -1};
    std::vector<std::pair<std::uint32_t, int>> loads;
    std::uint32_t handOffAt = 0;
    for (std::uint32_t elapsed = 30; elapsed < 7000; elapsed += 30) {
        const SplashTick tick = splashTick(sequence, start + elapsed);
        if (tick.action == SplashTick::LoadPictureAndRepaint) loads.emplace_back(elapsed, tick.resourceId);
        if (tick.action == SplashTick::HandOff) {
            handOffAt = elapsed;
            break;
        }
    }
    const std::vector<std::pair<std::uint32_t, int>> expected = {{30, kSplashLogo}, {3000, kSplashWarning}};
    EXPECT_EQ(loads, expected);
    EXPECT_EQ(handOffAt, 6000u);
    EXPECT_EQ(sequence.phase, 1);
}

TEST(SplashTicks, ATickLateForTheWarningStillLoadsIt) {
    SplashSequence sequence {1000, -1};
    EXPECT_EQ(splashTick(sequence, 1000 + 2990).resourceId, kSplashLogo);
    const SplashTick late = splashTick(sequence, 1000 + 3020);
    EXPECT_EQ(late.action, SplashTick::LoadPictureAndRepaint);
    EXPECT_EQ(late.resourceId, kSplashWarning);
    EXPECT_EQ(splashTick(sequence, 1000 + 3050).action, SplashTick::Repaint);
    EXPECT_EQ(splashTick(sequence, 1000 + 6000).action, SplashTick::HandOff);
}
