/*
 * Turns a browser failure into one line on standard error that says what went wrong and what to do
 * about it. Each notice builds its text and passes it to tell(), which prints the first one of the
 * run and drops the others. The string in told() is both the line kept for reading back and the
 * mark that one was printed.
 */
#include "browser/browser_notices.h"

#include <cstdio>

#include "base/launch_settings.h"
#include "base/os.h"
#include "base/text.h"

namespace {

constexpr HResult kNoAnswer = static_cast<HResult>(0x800705B4);  // the wait for the first answer ran out

#ifdef _WIN32
constexpr const char kInstall[] = "install Microsoft Edge (it brings the WebView2 Runtime)";
constexpr const char kMissing[] = "no WebView2 Runtime found";
#else
constexpr const char kInstall[] = "install the chromium package";
constexpr const char kMissing[] = "no Chromium-family browser found on PATH (chromium, chromium-browser, "
                                  "google-chrome-stable, google-chrome, microsoft-edge-stable)";
#endif

std::string& told() {
    static std::string line;
    return line;
}

// The prefix makes the kept line non-empty even for an empty text, so the check holds from the
// first call on.
void tell(const std::string& what) {
    if (!told().empty()) return;
    told() = "quillora: " + what;
    std::fprintf(stderr, "%s\n", told().c_str());
    std::fflush(stderr);
}

std::string code(HResult result) {
    // Ten characters and the terminator fit: kFail gives "0x80004005".
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

// An empty result means no known problem, which is also the answer when no folder is set.
std::u16string dataFolderProblem() {
    const std::u16string& folder = launchSettings().dataFolder;
    return folder.empty() ? std::u16string() : folderUnusableBecause(folder);
}

}  // namespace

void noticeBrowserNotStarted(HResult result) {
    if (result == kFileNotFound)
        tell(std::string(kMissing) + "; " + kInstall);
    else
        tell("the browser could not be started (HRESULT " + code(result) + "); " + kInstall + " again");
}

// The order matters: a timeout has its own text, then an unusable data folder is looked for, and
// only then is the bare code reported.
void noticeBrowserNotReady(HResult result) {
    if (result == kNoAnswer)
        tell(std::string("the browser started but never answered in 30 s (hung, or too old for the DevTools pipe); ") +
             kInstall + " in a current version");
    else if (const std::u16string why = dataFolderProblem(); !why.empty())
        // The browser ends when it cannot make its data folder: the folder is the
        // cause, not the browser's installation.
        tell("the browser exited before it answered: its data folder " + toUtf8(launchSettings().dataFolder) + " is " +
             toUtf8(why) + "; free some space there, or set TMPDIR to a folder of your own with room");
    else
        tell("the browser exited before it answered (HRESULT " + code(result) + "); run it by hand to see why, or " +
             kInstall + " again");
}

void noticeNoBrowserPage(HResult result) {
    tell("the browser gave no page for the game window (HRESULT " + code(result) + "); " + kInstall + " again");
}

void noticeBrowserExited(const std::u16string& detail) {
    tell("the browser exited while the game ran (" + toUtf8(detail) +
         "); the window stays black until it is closed, start the game again");
}

void noticeNoDataFolder(const std::u16string& why) {
    tell("no private folder for the browser's data (" + toUtf8(why) +
         "); the browser is not started and the window stays black until it is closed: set TMPDIR to a folder of "
         "your own with free space");
}

const std::string& browserNoticeTold() {
    return told();
}
