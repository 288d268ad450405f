// The system configuration report: one log entry describing the machine,
// gathered on a worker thread of its own.
#pragma once

#include <string>

// Builds the report and writes it with one logLine.
void reportWorker();
std::u16string buildReport();
