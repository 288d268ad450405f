// The system configuration report: one log entry describing the machine,
// gathered on a worker thread of its own (the lifecycle starts it only when
// the log is active and waits for it before closing the log).
#pragma once

#include <string>

// Builds the report and writes it with one logLine.
void reportWorker();
// The whole report text: this platform's facts through the builder.
std::u16string buildReport();
