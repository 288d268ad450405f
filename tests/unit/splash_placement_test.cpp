// The splash pictures on scaled and small screens, and the scale itself.
#include <gtest/gtest.h>

#include <optional>

#include "base/screen_scale.h"
#include "shell/splash_placement.h"

namespace {

// Pixel sizes of the two pictures at scale 1, the same as the decoding test expects of the
// embedded ones.
constexpr int kLogoWidth = 693, kLogoHeight = 354;
constexpr int kWarningWidth = 1400, kWarningHeight = 998;

TEST(SplashPlacement, PicturesKeepTheirPhysicalSizeAndFitTheScreenWhole) {
    // The two ways to a size treat fractions differently. A scaled side is rounded: 693 * 1.5 =
    // 1039.5 gives 1040. A side fitted to the screen is cut: at 1024 x 768 the width limits, and
    // 998 * 1024 / 1400 = 729.97 gives 729, which leaves (768 - 729) / 2 = 19 above.
    struct Case {
        int frameWidth, frameHeight, width, height;
        double scale;
        Rect expected;
    } const cases[] = {
        // At 1x: the own pixel size, centred.
        {1920, 1080, kLogoWidth, kLogoHeight, 1.0, rectAt(613, 363, 693, 354)},
        {1920, 1080, kWarningWidth, kWarningHeight, 1.0, rectAt(260, 41, 1400, 998)},
        // At 1.5x and 2x: that size times the scale.
        {2880, 1620, kLogoWidth, kLogoHeight, 1.5, rectAt(920, 544, 1040, 531)},
        {2880, 1620, kWarningWidth, kWarningHeight, 1.5, rectAt(390, 61, 2100, 1497)},
        {3840, 2160, kLogoWidth, kLogoHeight, 2.0, rectAt(1227, 726, 1386, 708)},
        {3840, 2160, kWarningWidth, kWarningHeight, 2.0, rectAt(520, 82, 2800, 1996)},
        // Too large for the screen: as large as fits whole, by the side that limits.
        {1280, 720, kWarningWidth, kWarningHeight, 1.0, rectAt(135, 0, 1010, 720)},
        {1280, 720, kLogoWidth, kLogoHeight, 1.0, rectAt(293, 183, 693, 354)},
        {1024, 768, kWarningWidth, kWarningHeight, 1.0, rectAt(0, 19, 1024, 729)},
        {1366, 768, kWarningWidth, kWarningHeight, 1.0, rectAt(144, 0, 1077, 768)},
        {2560, 1440, kWarningWidth, kWarningHeight, 2.0, rectAt(270, 0, 2020, 1440)},
        {1920, 1080, kWarningWidth, kWarningHeight, 1.5, rectAt(202, 0, 1515, 1080)},
        // Centring truncates toward zero, as at the own size.
        {1365, 768, kLogoWidth, kLogoHeight, 1.0, rectAt(336, 207, 693, 354)},
        // Nothing to draw.
        {1920, 1080, 0, 0, 1.0, Rect {}},
        {0, 0, kLogoWidth, kLogoHeight, 1.0, Rect {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameWidth << "x" << c.frameHeight << " picture " << c.width << "x"
                                        << c.height << " at " << c.scale);
        // The scale is only a wish: at 2560 x 1440 and 2x the warning would need 2800 x 1996, so
        // the height limits it to 2020 x 1440.
        const Rect got = splashPictureRect(c.frameWidth, c.frameHeight, c.width, c.height, c.scale);
        EXPECT_EQ(got, c.expected) << got.left << "," << got.top << " " << got.width() << "x" << got.height();
    }
}

TEST(ScreenScale, DesktopSettingFirstThenThePhysicalSize) {
    // A desktop setting wins and is divided by 96: 120 gives 1.25. Without one, the picture scale
    // comes from the physical width, in quarter steps: 3840 pixels on 597 mm are 163 DPI, or 1.70,
    // which becomes 1.75. Zero millimetres mean an unknown size and give 1. Results stop at 4.
    struct Case {
        const char* what;
        std::optional<double> dpi;
        int pixels, millimetres;
        double picture, desktop;
    } const cases[] = {
        {"no setting, unknown size", std::nullopt, 1920, 0, 1.0, 1.0},
        {"no setting, 24-inch 1080p (92 DPI)", std::nullopt, 1920, 531, 1.0, 1.0},
        {"no setting, 27-inch 4K (163 DPI)", std::nullopt, 3840, 597, 1.75, 1.0},
        {"no setting, 15.6-inch 4K (282 DPI)", std::nullopt, 3840, 346, 3.0, 1.0},
        {"no setting, a size far too small", std::nullopt, 3840, 1, 4.0, 1.0},
        {"96 DPI", 96.0, 3840, 597, 1.0, 1.0},
        {"144 DPI", 144.0, 1920, 531, 1.5, 1.5},
        {"192 DPI", 192.0, 3840, 1016, 2.0, 2.0},
        {"120 DPI (text scaled)", 120.0, 1920, 0, 1.25, 1.25},
        {"a setting far out of range", 9000.0, 1920, 0, 4.0, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(pictureScale(c.dpi, c.pixels, c.millimetres), c.picture);
        // Takes no physical size, so without a setting it stays at 1 even where the pictures are
        // enlarged.
        EXPECT_DOUBLE_EQ(desktopScale(c.dpi), c.desktop);
    }
}

TEST(ScreenScale, XftDpiFromTheResourceDatabase) {
    // The entry may stand on any line, and the last line needs no line end. The name must match
    // whole, so "Xft.dpis" does not count. A value that is no number, or zero, reads as no
    // setting, the case in which pictureScale turns to the physical size.
    struct Case {
        const char* resources;
        std::optional<double> dpi;
    } const cases[] = {
        {"Xft.dpi:\t192\n", 192.0},
        {"*customization:\t-color\nXft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144.0},
        {"Xft.dpi: 120.5", 120.5},
        {"Xcursor.size:\t24\nXft.dpis:\t96\n", std::nullopt},
        {"Xft.dpi:\tlarge\n", std::nullopt},
        {"Xft.dpi:\t0\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources);
        EXPECT_EQ(xftDpiSetting(c.resources), c.dpi);
    }
}

}  // namespace
