// The crash line writer's view of the session log: the open file and the
// session start, published when the log opens and withdrawn when it closes.
#pragma once

#include <cstdint>

void rememberCrashLogFile(std::intptr_t fileHandle, std::uint64_t startTick);
void forgetCrashLogFile();

// The Windows exception code that stands for a fatal signal (Linux).
std::uint32_t exceptionCodeForSignal(int signal, int code);
