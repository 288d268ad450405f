// The lifecycle's windowing steps on X11.
#include "shell/shell_platform.h"

#include <cstdio>

#include "diagnostics/linux/report_facts_linux.h"
#include "base/main_loop.h"
#include "base/x11/main_display.h"
#include "shell/x11/close_on_signal.h"
#include "shell/x11/x11_loop.h"

// GDI+ has no counterpart here: Cairo needs no process-wide start or stop.
void startGraphics() {}
void stopGraphics() {}

// X has no window classes; each window carries its class name (WM_CLASS)
// itself. What can fail here is the connection to the X server.
// The report's monitors are read here, on the one thread that uses X. A
// termination signal from here on closes the game window once the loop runs
// (until the loop, the byte waits in the signal pipe), not the process.
bool registerWindowClasses() {
    const bool opened = openMainDisplay();
    if (opened)
        closeGameWindowOnTerminationSignals();
    else {
        // Started from a terminal with no usable display, a player sees
        // nothing at all otherwise.
        std::fprintf(stderr, "quillora: cannot open the X display \"%s\"; start the game in a desktop session\n",
                     XDisplayName(nullptr));
        std::fflush(stderr);
    }
    publishMonitors(monitorsOf(mainDisplay()));
    return opened;
}

void runMessageLoop() {
    runMainLoop();
    if (mainDisplay()) XFlush(mainDisplay());
}

void onSessionEnd(std::function<void()>) {}

void closeWindowing() {
    closeMainDisplay();
}
