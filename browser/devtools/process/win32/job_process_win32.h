// The browser's process on Windows: started with the DevTools pipe handed
// over as CRT descriptors 3 (commands in) and 4 (replies and events out) and
// as --remote-debugging-io-pipes, inside a job object that ends it, and
// everything it starts, when the job's handle closes (however the shell
// ends). Writes are queued for a writer thread; a reader thread frames whole
// messages and hands each batch to the main thread through the main loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/devtools/wire/streamed_body.h"

namespace win32browser {

// How the pipe from the browser ended.
struct PipeEnd {
    bool exited = false;  // the process has ended: exitCode is its real code
    std::uint32_t exitCode = 0;
    bool unreadable = false;  // the bytes were not DevTools' framing
};

struct ProcessHandlers {
    // Whole messages (each one CBOR envelope), in order, one batch per call.
    std::function<void(std::vector<std::vector<unsigned char>> messages)> onMessages;
    // Once, after the last batch: end of stream, broken pipe or bad framing.
    std::function<void(const PipeEnd& end)> onEnd;
};

class BrowserProcessState;

class BrowserProcess {
public:
    // Starts program (a full path) with arguments and the two pipe switches;
    // the handlers run on the main thread, never after destruction. None
    // when the process could not be started.
    static std::unique_ptr<BrowserProcess>
    start(const std::u16string& program, const std::vector<std::u16string>& arguments, ProcessHandlers handlers);
    // Closes the job: the browser and all its processes are ended.
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    std::uint32_t processId() const;
    // The browser's process and every process it started (the job's list).
    std::vector<std::uint32_t> processIds() const;
    // Queues bytes for the browser; never blocks. Dropped once the pipe broke.
    void write(std::vector<unsigned char> bytes);
    // Queues one message as its head, a body the writer thread reads a
    // slice at a time as the pipe takes it (only that slice is held), and
    // its tail.
    void write(std::vector<unsigned char> head, devtools::StreamedBody body, std::vector<unsigned char> tail);
    bool writeFailed() const;
    // Bytes queued and not yet taken by the pipe.
    std::size_t pendingBytes() const;
    // Waits at most timeoutMs for the queue to be written; true when it was.
    bool drain(unsigned timeoutMs);
    // Writes what is queued, then closes our end (the browser sees end of input).
    void closePipe();
    // Waits at most timeoutMs for the browser's process to end.
    bool waitForExit(unsigned timeoutMs);
    // The exit code once the process has ended.
    std::optional<std::uint32_t> exitCode() const;
    // Ends every process of the job now.
    void kill();

private:
    explicit BrowserProcess(std::shared_ptr<BrowserProcessState> state) : state_(std::move(state)) {}
    std::shared_ptr<BrowserProcessState> state_;
};

// The command line CreateProcessW gets: each argument quoted as the C
// runtime's parser expects, so that it reads back the same.
std::u16string buildCommandLine(const std::u16string& program, const std::vector<std::u16string>& arguments);

}  // namespace win32browser
