// The browser's process: found on PATH, started with the DevTools pipe on
// descriptors 3 (commands in) and 4 (replies and events out), never left
// behind. Linux (browser_process_linux.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser_platform.h"

namespace devtools {

// The first of the Chromium-family browser names on PATH that is an
// executable file; empty when there is none.
std::string findBrowserOnPath();

// The browser's command line for an environment request: the additional
// arguments (less those the shell refuses), the data folder, the pipe and
// the switches a hosted browser needs, on about:blank.
std::vector<std::string> browserLaunchArguments(std::u16string_view userDataFolder, const EnvironmentOptions& options);

// Closed browsers end beside the shell's shutdown (a bounded wait for them to
// exit by themselves, then a kill); this waits until all of them have. The
// process's normal exit waits for them too.
void waitForClosedBrowsers();

// How many browser processes this run started are still running (not yet
// seen to have ended).
int runningBrowserProcesses();

// The version that `program --version` prints; empty when it tells none.
std::string browserVersionFromProgram(const std::string& program);

struct ProcessExit {
    bool exited = false;   // false: still running (or not ours to wait for)
    bool signaled = false;
    int code = 0;          // exit status, or the signal number
};

class BrowserProcess {
public:
    // Starts program with arguments and the shell's environment, with
    // `settings` ("NAME=value") put over it; valid() tells whether it started.
    BrowserProcess(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& settings = {});
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    bool valid() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // The descriptor to watch for replies and events (non-blocking).
    int readDescriptor() const { return readFd_; }
    // Writes all bytes; false when the browser stopped reading or is gone.
    bool write(const std::vector<unsigned char>& bytes);
    // Reads what is there; false at end of stream or on error.
    bool readAvailable(std::vector<unsigned char>& into);
    // Closes our ends of the pipe (the browser then sees end of input).
    void closePipe();
    // Reaps the process if it has ended; waits at most timeoutMs for it.
    ProcessExit waitForExit(unsigned timeoutMs);
    // Kills the browser and everything it started (its process group).
    void kill();

private:
    int pid_ = -1;
    int writeFd_ = -1;
    int readFd_ = -1;
    ProcessExit exit_;
};

} // namespace devtools
