// The lifecycle's windowing steps on X11.
#include "shell/shell_platform.h"

#include "shell/x11/close_on_signal.h"
#include "shell/x11/x11_loop.h"

// GDI+ has no counterpart here: Cairo needs no process-wide start or stop.
void startGraphics() {}
void stopGraphics() {}

// X has no window classes; each window carries its class name (WM_CLASS)
// itself. What can fail here is the connection to the X server.
bool registerWindowClasses() {
    return openMainDisplay();
}

void runMessageLoop() {
    closeGameWindowOnTerminationSignals();
    runMainLoop();
}

void closeWindowing() {
    closeMainDisplay();
}
