// The process from start to exit: start-up in order, the main loop, shutdown
// in order. Returns the exit code, always 0.
#pragma once

int runShell();
