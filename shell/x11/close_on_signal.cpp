/*
 * Turns termination signals into an ordinary window close: the handler only writes a byte to a
 * pipe, and the main loop, watching the other end, does the real work outside signal context.
 */
#include "shell/x11/close_on_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "browser/game_window.h"
#include "browser/storage_changes.h"
#include "base/main_loop.h"
#include "shell/x11/x11_game_window.h"

namespace {

int signalPipe[2] = {-1, -1};

// Async-signal-safe: one write, whichever thread the signal lands on.
void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

void closeGameWindowOnTerminationSignals() {
    // Non-blocking at both ends: the handler can't stall on a full pipe, and the drain loop below
    // stops once the pipe is empty. If no pipe can be made, the signals keep their previous
    // handling.
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    watchDescriptor(signalPipe[0], [](short) {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {}
        // A session shutdown signals the browser's processes as well.
        noteSessionEnding();
        destroyGameWindow(currentGameWindow());
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}
