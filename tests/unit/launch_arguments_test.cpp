// The browser's command line: the set-up's switches as each browser needs
// them, and the one --disable-features list Chromium reads.
#include <gtest/gtest.h>

#include <algorithm>

#include "browser/browser_host.h"
#include "browser/devtools/process/launch_arguments.h"

namespace {

using devtools::joinDisabledFeatures;
using devtools::windowsLaunchArguments;
using Arguments = std::vector<std::string>;

// Searching backwards from position 0 can match only at the start, so this counts arguments that
// begin with the prefix.
long countStarting(const Arguments& arguments, const std::string& prefix) {
    return std::count_if(arguments.begin(), arguments.end(),
                         [&](const std::string& argument) { return argument.rfind(prefix, 0) == 0; });
}

// Compares whole arguments, so a feature list matches only with the same items in the same order.
bool has(const Arguments& arguments, const std::string& argument) {
    return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
}

TEST(DisabledFeatures, EveryListJoinsTheFirstWithTheExtraOnes) {
    struct Case {
        Arguments in;
        Arguments extra;
        Arguments out;
    } cases[] = {
        {{"--a", "--disable-features=X"}, {}, {"--a", "--disable-features=X"}},
        {{"--disable-features=X", "--b", "--disable-features=Y,Z"}, {}, {"--disable-features=X,Y,Z", "--b"}},
        {{"--a", "--disable-features=X"}, {"W"}, {"--a", "--disable-features=X,W"}},
        {{"--a"}, {"W", "V"}, {"--a", "--disable-features=W,V"}},
        // Each feature once; empty items dropped.
        {{"--disable-features=X,,Y", "--disable-features=Y,X"}, {"X"}, {"--disable-features=X,Y"}},
        {{"--a", "--disable-features="}, {}, {"--a"}},
        {{"--a", "--disable-blink-features=B"}, {}, {"--a", "--disable-blink-features=B"}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        EXPECT_EQ(joinDisabledFeatures(c.in, c.extra), c.out);
    }
}

TEST(WindowsLaunchArguments, EdgeIsFullScreenWithoutKioskModeAndChromeKeepsKiosk) {
    // Edge is recognised by the file name alone, whatever its case. The last row has msedge.exe in
    // a folder name and must still count as Chrome.
    struct Case {
        const char* program;
        bool edge;
    } cases[] = {
        {"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe", true},
        {"C:\\Edge\\MSEDGE.EXE", true},
        {"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", false},
        {"C:\\Users\\a\\AppData\\Local\\Chromium\\Application\\chrome.exe", false},
        {"C:\\msedge.exe.d\\chrome.exe", false},
    };
    const EnvironmentOptions options = browserEnvironmentOptions();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const Arguments arguments = windowsLaunchArguments(c.program, u"C:\\data", options);
        EXPECT_EQ(has(arguments, "--kiosk"), !c.edge);
        EXPECT_EQ(has(arguments, "--start-fullscreen"), c.edge);
        EXPECT_TRUE(has(arguments, "--no-first-run"));
        EXPECT_TRUE(has(arguments, "--no-default-browser-check"));
        EXPECT_TRUE(has(arguments, "--disable-infobars"));
        EXPECT_TRUE(has(arguments, "--user-data-dir=C:\\data"));
        EXPECT_TRUE(has(arguments, "--disable-backgrounding-occluded-windows"));
        EXPECT_FALSE(has(arguments, "--disable-web-security"));
        // The whole list is compared, so a feature added to the set-up or to the Windows part has
        // to be added here too. CalculateNativeWinOcclusion stays last even when the options bring
        // more lists, as the next test shows.
        EXPECT_TRUE(has(arguments, "--disable-features=DirectWriteFontCache,CalculateNativeWinOcclusion"));
    }
}

TEST(WindowsLaunchArguments, AllDisabledFeaturesReachTheBrowserInOneList) {
    EnvironmentOptions options = browserEnvironmentOptions();
    // The options hold all switches in one string separated by spaces, hence the leading space;
    // without it the first switch would fuse with whatever precedes it.
    options.additionalBrowserArguments += u" --disable-features=Translate --disable-features=MediaRouter";
    const Arguments arguments = windowsLaunchArguments("C:\\Edge\\msedge.exe", u"", options);
    // Chromium keeps only the last value of a repeated switch, so a second list would silently
    // cancel the first one's features.
    EXPECT_EQ(countStarting(arguments, "--disable-features="), 1);
    EXPECT_TRUE(
        has(arguments, "--disable-features=DirectWriteFontCache,Translate,MediaRouter,CalculateNativeWinOcclusion"));
}

}  // namespace
