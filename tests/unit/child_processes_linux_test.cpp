/*
 * Checks that the process scan finds a child together with the type named in its command line, and
 * that it copes with processes that vanish while it runs. A sleeping child posing as a browser
 * helper is looked for first, then eight threads start and reap short-lived children while the
 * scan repeats for a second.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "browser/devtools/process/child_processes.h"

namespace {

pid_t startChild(const char* type) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A helper's command line as Chromium rewrites it: one text with
        // spaces between the switches.
        const std::string name = std::string("helper ") + type;
        // sleep ignores its own name, so the first entry can be any text. The 30 seconds also end
        // the child if the test stops early.
        char* argv[] = {const_cast<char*>(name.c_str()), const_cast<char*>("30"), nullptr};
        ::execv("/bin/sleep", argv);
        ::_exit(127);
    }
    return pid;
}

}  // namespace

TEST(ChildProcessesLinux, FindsDescendantsWithTheirTypeAndSurvivesProcessesEndingMidScan) {
    const pid_t gpu = startChild("--type=gpu-process");
    ASSERT_GT(gpu, 0);
    bool seen = false;
    // Until the child has reached execv it still shows the test's own command line. 200 tries of
    // 10 ms allow it about two seconds.
    for (int attempt = 0; attempt < 200 && !seen; ++attempt) {
        for (const devtools::ChildProcess& child : devtools::descendantProcesses(::getpid()))
            seen = seen || (child.pid == gpu && child.type == "gpu-process");
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen);

    // Children that end while the scan reads their files: the scan must not
    // throw or fail, however the timing falls.
    std::atomic<bool> stop {false};
    std::vector<std::thread> churn;
    for (int i = 0; i < 8; ++i)
        churn.emplace_back([&] {
            while (!stop) {
                const pid_t pid = ::fork();
                // Leaves at once, without the exit handlers and buffered output copied from the
                // test process.
                if (pid == 0) ::_exit(0);
                if (pid > 0) ::waitpid(pid, nullptr, 0);
            }
        });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < until) EXPECT_NO_THROW(devtools::descendantProcesses(::getpid()));
    // Must come before the joins, or the threads would never leave their loops.
    stop = true;
    for (std::thread& thread : churn) thread.join();

    ::kill(gpu, SIGKILL);
    ::waitpid(gpu, nullptr, 0);
    EXPECT_FALSE(devtools::processRunning(gpu));
}
