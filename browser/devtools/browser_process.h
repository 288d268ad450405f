// The browser's process: found on PATH, started with the DevTools pipe on
// descriptors 3 (commands in) and 4 (replies and events out), never left
// behind. Linux (browser_process_linux.cpp).
#pragma once

#include <cstdint>
#include <deque>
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
    // The descriptor commands go to (non-blocking).
    int writeDescriptor() const { return writeFd_; }
    // Queues one whole message behind those not yet written and writes what
    // the pipe takes now, never waiting; false when the browser is gone (its
    // end of the pipe is closed). Messages go out whole and in order.
    bool write(std::vector<unsigned char> bytes);
    // The same for one message given as parts, queued together in order.
    bool write(std::vector<std::vector<unsigned char>> parts);
    // Writes queued bytes while the pipe takes them; false when it is gone.
    bool flush();
    // Bytes queued and not yet written.
    std::size_t pendingBytes() const { return pendingBytes_; }
    // Keeps flushing, waiting for the pipe, until the queue is empty or
    // timeoutMs has passed (the close path, off the main loop); true when empty.
    bool drain(unsigned timeoutMs);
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
    std::deque<std::vector<unsigned char>> outgoing_;
    std::size_t writtenOfFirst_ = 0;
    std::size_t pendingBytes_ = 0;
};

} // namespace devtools
