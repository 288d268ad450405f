// The browser's helper processes (/proc on Linux, a process snapshot on
// Windows): which of them run and what each is (its --type= and
// --utility-sub-type= switches).
#pragma once

#include <string>
#include <vector>

namespace devtools {

struct ChildProcess {
    int pid = 0;
    std::string type;     // "gpu-process", "utility", "renderer", ...
    std::string subType;  // a utility's service, e.g. "network.mojom.NetworkService"
};

// The live (not yet exited) processes that descend from ancestorPid.
std::vector<ChildProcess> descendantProcesses(int ancestorPid);
// Whether pid names a process that has not exited (a zombie has).
bool processRunning(int pid);

// Ends (SIGKILL) every other process whose command line holds `text`. The
// browser's crash handler leaves its process group and outlives it; it is
// found by the database folder its command line names.
void endProcessesNaming(const std::string& text);

}  // namespace devtools
