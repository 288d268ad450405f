// The process from start to exit: start-up in order, the main loop, shutdown
// in order. Returns the exit code, always 0.
#pragma once

#include <functional>

int runShell();

// The same with another report worker in place of the system report, so
// that the bounded wait at shutdown can be exercised.
int runShellWith(const std::function<void()>& reportWorker);

// How long shutdown waits for the report worker.
inline constexpr unsigned kReportWaitMilliseconds = 3000;
// The pause that lets the browser's processes let go of its data folder.
inline constexpr unsigned kDataFolderPauseMilliseconds = 500;
