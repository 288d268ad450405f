// The process from start to exit: start-up in order, the main loop, shutdown
// in order. Returns the exit code, always 0.
#pragma once

#include <functional>

int runShell();

// The same with another report worker in place of the system report, so
// that the bounded wait at shutdown can be exercised.
int runShellWith(const std::function<void()>& reportWorker);

// The window system went away under a running loop (the X server ended):
// the windows and the browser cannot be released any more, so the rest of
// the shutdown runs from here (report worker, end line, pause, data folder)
// and the process ends with 0.
[[noreturn]] void endRunWithoutWindowing();

// How long shutdown waits for the report worker.
inline constexpr unsigned kReportWaitMilliseconds = 3000;
// The pause that lets the browser's processes let go of its data folder.
inline constexpr unsigned kDataFolderPauseMilliseconds = 500;
