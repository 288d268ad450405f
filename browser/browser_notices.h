// What the player is told when the browser cannot show the game: one line on
// standard error naming what went wrong and what to install, so that a black
// window is never left unexplained when the log is off. Only the first
// failure of a run is told (what follows from it would only repeat it).
#pragma once

#include <string>

#include "browser/browser_platform.h"

// The environment request itself failed (no browser found, or not started).
void noticeBrowserNotStarted(HResult result);
// The environment's completion brought no environment (the browser exited
// or never answered).
void noticeBrowserNotReady(HResult result);
// The browser gave no controller for the game window.
void noticeNoBrowserPage(HResult result);
// The browser process ended while the game ran.
void noticeBrowserExited(const std::u16string& detail);
// No private data folder could be made, so no browser is started (it would
// otherwise run on the player's own profile).
void noticeNoDataFolder(const std::u16string& why);

// The line told so far this run (empty when none); tests read it.
const std::string& browserNoticeTold();
