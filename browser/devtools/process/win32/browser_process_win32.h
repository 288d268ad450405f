// The browser's process on Windows as the DevTools core sees it: the job
// object process of win32/browser_process_win32.h (its writer thread takes
// the queued messages, its reader thread frames what comes back), and the
// pipe reader that hands the reader thread's batches to the core.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser/devtools/process/browser_process.h"
#include "browser/devtools/process/pipe_reader.h"

namespace win32browser {
class BrowserProcess;
}

namespace devtools {

// What the reader thread's batches wait in until the core reads them (main
// thread only; shared by the process and its pipe reader).
struct PipeMailbox;

class WindowsBrowserProcess : public BrowserProcess {
public:
    // Starts program (UTF-8 path) with arguments and the pipe switches; none
    // when it could not be started.
    static std::unique_ptr<WindowsBrowserProcess> start(const std::string& program,
                                                        const std::vector<std::string>& arguments);
    ~WindowsBrowserProcess() override;

    // The reader of this process's pipe (one per process).
    std::unique_ptr<PipeReader> makeReader();

    int pid() const override;
    bool write(std::vector<unsigned char> bytes) override;
    bool write(std::vector<std::vector<unsigned char>> parts) override;
    // The writer thread reads a streamed body as the pipe takes it.
    bool streamsBodies() const override { return true; }
    bool write(std::vector<unsigned char> head, StreamedBody body, std::vector<unsigned char> tail) override;
    std::size_t pendingBytes() const override;
    // The writer thread writes on its own: nothing to leave.
    void leaveLoop() override {}
    bool drain(unsigned timeoutMs) override;
    void closePipe() override;
    ProcessExit waitForExit(unsigned timeoutMs) override;
    // Ends the job: the browser and every process it started.
    void kill() override;

private:
    WindowsBrowserProcess() = default;
    std::unique_ptr<win32browser::BrowserProcess> process_;
    std::shared_ptr<PipeMailbox> mailbox_;
    ProcessExit exit_;
    bool counted_ = false;
    bool killed_ = false;
    // The pipe's end was told: the reader thread has waited for the exit
    // already, so the main thread does not wait for it again.
    std::shared_ptr<bool> endTold_ = std::make_shared<bool>(false);
};

}  // namespace devtools
