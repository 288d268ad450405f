// Linux entry: hands the arguments to the OS layer and runs the shell.
#include "base/os.h"
#include "shell/lifecycle.h"

int main(int argc, char** argv) {
    setCommandLineArguments(argc, argv);
    return runShell();
}
