// Windows entry: the command line is read through the OS layer, not from here.
#include <windows.h>

#include "shell/lifecycle.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return runShell();
}
