// The browser's process on Linux: forked into a process group of its own,
// the DevTools pipe on descriptors 3 (commands in) and 4 (replies and events
// out), killed with its group, ended with the shell whatever happens.
#pragma once

#include <string>
#include <vector>

#include "browser/browser_platform.h"
#include "browser/devtools/browser_process.h"

namespace devtools {

// The browser's command line for an environment request: the additional
// arguments (less those the shell refuses), the data folder, the pipe and
// the switches a hosted browser needs, on about:blank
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
    bool write(const std::vector<unsigned char>& bytes) override;
    // Reads what is there; false at end of stream or on error.
    bool readAvailable(std::vector<unsigned char>& into);
    void closePipe() override;
    ProcessExit waitForExit(unsigned timeoutMs) override;
    // Kills the browser and everything it started (its process group).
    void kill() override;

private:
    int pid_ = -1;
    int writeFd_ = -1;
    int readFd_ = -1;
    ProcessExit exit_;
};

} // namespace devtools
