// The browser's process on Linux: forked into a process group of its own,
// the DevTools pipe on descriptors 3 (commands in) and 4 (replies and events
// out), killed with its group, ended with the shell whatever happens.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "browser/browser_platform.h"
#include "browser/devtools/process/browser_process.h"

namespace devtools {

// The browser's command line for an environment request: the shared part
// (launch_arguments.h), the pipe and the Linux-only switches, on about:blank
// (devtools_entry_linux.cpp).
std::vector<std::string> browserLaunchArguments(std::u16string_view userDataFolder, const EnvironmentOptions& options);

class LinuxBrowserProcess : public BrowserProcess {
public:
    // Starts program with arguments and the shell's environment, with
    // `settings` ("NAME=value") put over it; valid() tells whether it started.
    LinuxBrowserProcess(const std::string& program, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& settings = {});
    ~LinuxBrowserProcess() override;
    LinuxBrowserProcess(const LinuxBrowserProcess&) = delete;
    LinuxBrowserProcess& operator=(const LinuxBrowserProcess&) = delete;

    bool valid() const { return pid_ > 0; }
    int pid() const override { return pid_; }
    // The descriptor to watch for replies and events (non-blocking).
    int readDescriptor() const { return readFd_; }
    // The descriptor commands go to (non-blocking).
    int writeDescriptor() const { return writeFd_; }
    bool write(std::vector<unsigned char> bytes) override;
    bool write(std::vector<std::vector<unsigned char>> parts) override;
    bool streamsBodies() const override { return true; }
    bool write(std::vector<unsigned char> head, StreamedBody body, std::vector<unsigned char> tail) override;
    std::size_t pendingBytes() const override { return static_cast<std::size_t>(pendingBytes_); }
    void leaveLoop() override;
    bool drain(unsigned timeoutMs) override;
    // Reads what is there; false at end of stream or on error.
    bool readAvailable(std::vector<unsigned char>& into);
    void closePipe() override;
    ProcessExit waitForExit(unsigned timeoutMs) override;
    // Kills the browser and everything it started (its process group).
    void kill() override;

private:
    int pid_ = -1;
    // What the crash handler's command line names (its database folder).
    std::string crashHandlerMark_;
    int writeFd_ = -1;
    int readFd_ = -1;
    ProcessExit exit_;

    // Writes queued bytes while the pipe takes them; false when it is gone.
    bool flush();
    // Flushes again whenever the pipe can take more, while bytes wait.
    void watchWrites();
    void reapGroup();

    // One queued piece: bytes, or a streamed body whose bytes are its
    // current slice, refilled from the body as each slice goes out.
    struct Outgoing {
        std::vector<unsigned char> bytes;
        StreamedBody body;
        std::uint64_t bodyLeft = 0;
    };
    // Reads the body's next slice into bytes (zeros where the body gives
    // out early: the message's length is already on its way).
    static void refill(Outgoing& piece);

    std::deque<Outgoing> outgoing_;
    std::size_t writtenOfFirst_ = 0;
    std::uint64_t pendingBytes_ = 0;
    bool watchingWrites_ = false;
    bool inLoop_ = true;
};

}  // namespace devtools
