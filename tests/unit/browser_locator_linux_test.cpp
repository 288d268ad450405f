// The browser's own --version run: bounded, and nothing it starts outlives it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "browser/devtools/process/browser_locator.h"
#include "unit/support/log_fixture.h"

namespace {

// Alive and not a zombie waiting for its parent.
bool running(pid_t pid) {
    // For a process that is gone the file does not open, the text stays empty and the answer is
    // false.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold spaces or a ')', so the last one counts. In "1234
    // (sleep) S" it is at 11 and the state letter at 13.
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

class BrowserVersionRun : public TemporaryFolderTest {};

// The helpers inherit the script's output, so waiting for that output to end would last as long as
// their 300 second sleep. In the third case exec also replaces the shell itself.
TEST_F(BrowserVersionRun, AHungRunIsEndedWithWhateverItStarted) {
    const struct {
        const char* label;
        const char* script;
        const char* version;
    } cases[] = {
        {"answers", "echo 'Chromium 156.0.8078.149 built on Debian'", "156.0.8078.149"},
        {"hangs after a helper started", "sleep 300 &\necho $! > \"$0.helper\"\nwait", ""},
        {"hangs with a helper holding its output", "(sleep 300; :) &\necho $! > \"$0.helper\"\nexec sleep 300", ""},
    };
    for (const auto& c : cases) {
        // The case's index gives each run its own program, chromium-0 to chromium-2, and so its
        // own helper file.
        const fs::path program = temporary_ / (std::string("chromium-") + std::to_string(&c - cases));
        std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
        fs::permissions(program, fs::perms::owner_all);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(devtools::browserVersionOf(program.string()), c.version) << c.label;
        // Well under the 300 seconds a hung script would take.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << c.label;
        std::ifstream helperFile(program.string() + ".helper");
        pid_t helper = 0;
        // The first case starts no helper and writes no file, so the read fails and this part is
        // skipped.
        if (helperFile >> helper) {
            // A SIGKILL lands a moment after it is sent.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (running(helper) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_FALSE(running(helper)) << c.label << ": its helper " << helper << " is left running";
            ::kill(helper, SIGKILL);
        }
    }
}

}  // namespace
