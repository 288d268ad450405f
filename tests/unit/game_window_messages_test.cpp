/*
 * Drives handleGameWindowMessage with a recording window in place of a real one, and checks its
 * return value and its effects. Those effects land in three places: the calls made on the window,
 * the fake controller and the global browser state. Developer mode, a global launch setting,
 * decides whether the hot key counts. Since both globals outlive a test, the fixture puts them
 * back after each one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "browser/browser_state.h"
#include "shell/game_window_messages.h"
#include "shell/command_line.h"

#include "unit/support/fake_browser.h"

namespace {

// Stands in for the real window: bounds are plain fields a test may change before sending a
// message, and actions are only counted or stored.
class RecordingWindow final : public GameWindowOperations {
public:
    Rect clientBounds() override { return client; }
    void setArrowCursor() override { ++arrowCursors; }
    Rect primaryScreen() override { return screen; }
    void placeTopMost(Rect placement) override { placements.push_back(placement); }
    void unregisterHotKey() override { ++hotKeysUnregistered; }
    void postQuit() override { ++quits; }

    Rect client {0, 0, 1920, 1080};
    Rect screen {0, 0, 1920, 1080};
    int arrowCursors = 0, hotKeysUnregistered = 0, quits = 0;
    std::vector<Rect> placements;
};

class GameWindowMessages : public ::testing::Test {
protected:
    void SetUp() override { saved_ = launchSettings(); }
    void TearDown() override {
        // launchSettings() hands out a reference to the shared settings, so assigning through it
        // restores them. Resetting the browser state also drops its hold on the fake controller.
        launchSettings() = saved_;
        browserState() = BrowserState {};
    }
    void setDeveloperMode(bool on) { launchSettings().developerMode = on; }

    RecordingWindow window_;

private:
    LaunchSettings saved_;
};

}  // namespace

TEST_F(GameWindowMessages, HiddenAndShownTellTheControllerOnceItExists) {
    // Messages can arrive before the controller has been created; they must then be answered with
    // 0 and touch nothing.
    EXPECT_EQ(handleGameWindowMessage(window_, GameWindowMessage::Hidden), 0);

    auto controller = std::make_shared<FakeController>();
    browserState().controller = controller;
    handleGameWindowMessage(window_, GameWindowMessage::Hidden);
    handleGameWindowMessage(window_, GameWindowMessage::Shown);
    EXPECT_EQ(controller->visibility, (std::vector<bool> {false, true}));
    EXPECT_TRUE(controller->bounds.empty()) << "a minimised window keeps the page's bounds";
}

TEST_F(GameWindowMessages, SizeSetsTheControllersBoundsOnlyOnceItExists) {
    EXPECT_EQ(handleGameWindowMessage(window_, GameWindowMessage::Size), 0);

    auto controller = std::make_shared<FakeController>();
    browserState().controller = controller;
    window_.client = {0, 0, 1440, 1080};
    EXPECT_EQ(handleGameWindowMessage(window_, GameWindowMessage::Size), 0);
    ASSERT_EQ(controller->bounds.size(), 1u);
    const Rect bounds = controller->bounds[0];
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.right, 1440);
    EXPECT_EQ(bounds.bottom, 1080);
}

TEST_F(GameWindowMessages, CursorIsTheArrowAndStopsFurtherHandling) {
    // Unlike the other messages here, this one returns 1: on Windows a nonzero answer stops the
    // default handling, which could set another cursor.
    EXPECT_EQ(handleGameWindowMessage(window_, GameWindowMessage::SetCursor), 1);
    EXPECT_EQ(window_.arrowCursors, 1);
}

TEST_F(GameWindowMessages, NavigationRequestGoesToTheRendezvousEachTime) {
    EXPECT_EQ(handleGameWindowMessage(window_, GameWindowMessage::NavigationRequest), 0);
    // With no controller in the state the request can only be noted. It stays pending, and a
    // second request changes nothing.
    EXPECT_TRUE(browserState().navigationPending);
    EXPECT_FALSE(browserState().navigated);
    EXPECT_EQ(handleGameWindowMessage(window_, GameWindowMessage::NavigationRequest), 0);
    EXPECT_TRUE(browserState().navigationPending);
}

TEST_F(GameWindowMessages, HotKeyPlacesTheWindowedModeOnlyInDeveloperBuildsAndOnlyForId1) {
    setDeveloperMode(false);
    handleGameWindowMessage(window_, GameWindowMessage::HotKey, kWindowedHotKeyId);
    EXPECT_TRUE(window_.placements.empty());

    setDeveloperMode(true);
    // Developer mode is already on here, so the id alone must reject this hot key.
    handleGameWindowMessage(window_, GameWindowMessage::HotKey, 2);
    EXPECT_TRUE(window_.placements.empty());

    // The 1440 by 1080 window is centred by halving the spare space and adding the screen's
    // origin. For 1366 by 768 that is (1366 - 1440) / 2 = -37 and (768 - 1080) / 2 = -156, so a
    // small screen gives negative positions instead of a smaller window. Division rounds toward
    // zero, so one pixel more or less leaves 0.
    const struct {
        Rect screen;
        int left, top;
    } cases[] = {
        {rectAt(0, 0, 1920, 1080), 240, 0},
        {rectAt(0, 0, 1366, 768), -37, -156},
        {rectAt(0, 0, 1441, 1080), 0, 0},
        {rectAt(0, 0, 1439, 1080), 0, 0},                // -1 / 2 is 0, not -1
        {rectAt(1920, 0, 2560, 1440), 1920 + 560, 180},  // a primary screen right of another
    };
    for (const auto& c : cases) {
        // Placements pile up in the recorder; without clearing, the size check would fail from the
        // second case on.
        window_.placements.clear();
        window_.screen = c.screen;
        EXPECT_EQ(handleGameWindowMessage(window_, GameWindowMessage::HotKey, kWindowedHotKeyId), 0);
        ASSERT_EQ(window_.placements.size(), 1u);
        const Rect placed = window_.placements[0];
        EXPECT_EQ(placed.left, c.left) << c.screen.width();
        EXPECT_EQ(placed.top, c.top) << c.screen.height();
        EXPECT_EQ(placed.width(), 1440);
        EXPECT_EQ(placed.height(), 1080);
    }
}

TEST_F(GameWindowMessages, DestroyQuitsAndReleasesTheHotKeyOfDeveloperBuilds) {
    setDeveloperMode(false);
    EXPECT_EQ(handleGameWindowMessage(window_, GameWindowMessage::Destroy), 0);
    EXPECT_EQ(window_.quits, 1);
    EXPECT_EQ(window_.hotKeysUnregistered, 0);

    setDeveloperMode(true);
    handleGameWindowMessage(window_, GameWindowMessage::Destroy);
    // The counters run on through the test: the second quit makes 2, but only the developer-mode
    // destroy released the hot key.
    EXPECT_EQ(window_.quits, 2);
    EXPECT_EQ(window_.hotKeysUnregistered, 1);
}
