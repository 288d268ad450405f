// The system configuration report: one log entry describing the machine,
// gathered on a worker thread of its own.
#pragma once

#include <string>

// Builds the report and writes it with one logLine.
void reportWorker();
// The whole report text: this platform's facts through the builder.
std::u16string buildReport();

// Runs reportWorker on a thread of its own when the log is active; the
// lifecycle calls it right after the session header lines.
void startReportWorker();
// Waits at most this long for a started worker; true when none is running
// any more. A worker that outlives the wait is left to finish on its own.
bool waitForReportWorker(unsigned milliseconds);
