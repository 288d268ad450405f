// The version the browser this process starts tells in its first answer,
// kept for the system report: on Linux the program can tell it only by
// running a second browser process, which would compete with the real one
// for the processor while it starts.
#pragma once

#include <string>

namespace devtools {

// A browser is on its way (main thread, as its link starts).
void noteBrowserStarting();
// Its start ended: the version of its first answer, or empty when it failed.
void noteBrowserStarted(const std::string& version);

// Waits up to startWaitMs for a start to be noted and then up to
// answerWaitMs for its end; the version it told, or empty (none started,
// none answered in time, or it failed). Any thread.
std::string startedBrowserVersion(unsigned startWaitMs, unsigned answerWaitMs);

}  // namespace devtools
