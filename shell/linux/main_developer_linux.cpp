// Linux entry of the developer variant built beside the shipped program: the
// same shell with developer mode on, as a build with developerMode ON has it.
#include <csignal>

#include "shell/command_line.h"
#include "shell/lifecycle.h"
#include "base/os.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // as the shipped entry: EPIPE, not death, when the browser dies
    setCommandLineArguments(argc, argv);
    launchSettings().developerMode = true;
    return runShell();
}
