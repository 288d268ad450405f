// Windows entry: the command line is read through the OS layer, not from here.
#include <windows.h>

#include "shell/lifecycle.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Bring the display driver up on this thread before the report worker
    // starts: under Wine, a worker that loads DXGI while the main thread
    // initialises the display driver deadlocks on the loader lock.
    ::ReleaseDC(nullptr, ::GetDC(nullptr));
    return runShell();
}
