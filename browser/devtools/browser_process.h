// The browser's process as the DevTools core sees it: started with the
// DevTools pipe, written to, killed, waited for; never left behind. One
// implementation per platform (Linux: browser_process_linux.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace devtools {

struct ProcessExit {
    bool exited = false;   // false: still running (or not ours to wait for)
    bool signaled = false; // ended by a signal (Linux) or an exception (Windows)
    int code = 0;          // exit status, or the signal number
    bool terminated = false; // ended by a kill or a termination request
    int reportedCode = 0;    // the exit code the process-failed event tells
    std::string description; // e.g. "exit status 3", "ended by signal 11"
};

class BrowserProcess {
public:
    virtual ~BrowserProcess() = default;
    virtual int pid() const = 0;
    // Writes all bytes; false when the browser stopped reading or is gone.
    virtual bool write(const std::vector<unsigned char>& bytes) = 0;
    // Closes our ends of the pipe (the browser then sees end of input).
    virtual void closePipe() = 0;
    // Reaps the process if it has ended; waits at most timeoutMs for it.
    virtual ProcessExit waitForExit(unsigned timeoutMs) = 0;
    // Kills the browser and everything it started.
    virtual void kill() = 0;
};

// Closed browsers end beside the shell's shutdown (a bounded wait for them to
// exit by themselves, then a kill); this waits until all of them have. The
// process's normal exit waits for them too.
void waitForClosedBrowsers();

// How many browser processes this run started are still running (not yet
// seen to have ended).
int runningBrowserProcesses();

} // namespace devtools
