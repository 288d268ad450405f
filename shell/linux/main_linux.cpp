// Linux entry: hands the arguments to the OS layer and runs the shell.
#include <csignal>

#include "base/os.h"
#include "shell/lifecycle.h"

int main(int argc, char** argv) {
    // A write to the pipe of a browser that has died fails with EPIPE, and
    // the browser-exited event tells the rest: it must not end the shell.
    std::signal(SIGPIPE, SIG_IGN);
    setCommandLineArguments(argc, argv);
    return runShell();
}
