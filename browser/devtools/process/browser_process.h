// The browser's process as the DevTools core sees it: started with the
// DevTools pipe, written to, killed, waited for; never left behind. One
// implementation per platform (Linux: browser_process_linux.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/devtools/wire/streamed_body.h"

namespace devtools {

struct ProcessExit {
    bool exited = false;      // false: still running (or not ours to wait for)
    bool signaled = false;    // ended by a signal (Linux) or an exception (Windows)
    int code = 0;             // exit status, or the signal number
    bool terminated = false;  // ended by a kill or a termination request
    int reportedCode = 0;     // the exit code the process-failed event tells
    std::string description;  // e.g. "exit status 3", "ended by signal 11"
};

class BrowserProcess {
public:
    virtual ~BrowserProcess() = default;
    virtual int pid() const = 0;
    // Queues one whole message behind those not yet written and writes what
    // the pipe takes now, never waiting: the rest goes out from the main loop
    // as the pipe takes it. False when the browser is gone (its end of the
    // pipe is closed). Messages go out whole and in order.
    virtual bool write(std::vector<unsigned char> bytes) = 0;
    // The same for one message given as parts, queued together in order.
    virtual bool write(std::vector<std::vector<unsigned char>> parts) = 0;
    // Whether write(head, body, tail) streams the body (reads it a slice at
    // a time as the pipe takes it) rather than taking it whole.
    virtual bool streamsBodies() const { return false; }
    // One message as its head, a body of body.size bytes read only as the
    // pipe takes it, and its tail, queued together in order.
    virtual bool write(std::vector<unsigned char> head, StreamedBody body, std::vector<unsigned char> tail) {
        std::vector<std::vector<unsigned char>> parts;
        parts.push_back(std::move(head));
        parts.push_back(readWholeBody(body));
        parts.push_back(std::move(tail));
        return write(std::move(parts));
    }
    // Bytes queued and not yet written.
    virtual std::size_t pendingBytes() const = 0;
    // Stops writing from the main loop (on the main thread, before the
    // process is handed to the thread that closes it); what is queued then
    // goes out only through drain().
    virtual void leaveLoop() = 0;
    // Writes what is queued, waiting for the pipe, until the queue is empty
    // or timeoutMs has passed (the close path, off the main loop); true when
    // all went out.
    virtual bool drain(unsigned timeoutMs) = 0;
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

}  // namespace devtools
