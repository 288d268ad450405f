// The Linux main loop without an X display: tasks, timers, descriptors and
// runs until a condition.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/main_loop.h"
#include "base/x11/main_display.h"
#include "shell/x11/x11_loop.h"

TEST(MainLoop, RunsPostedTasksOnTheLoopThreadInOrder) {
    std::vector<int> order;
    std::thread::id ranOn;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) postToMainThread([&order, i] { order.push_back(i); });
        postToMainThread([&] {
            ranOn = std::this_thread::get_id();
            quitMainLoop();
        });
    });
    poster.join();
    runMainLoop();
    EXPECT_EQ(order, (std::vector<int> {0, 1, 2}));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainLoop, TimersFireInDueOrderAndCancelledOnesNever) {
    std::string fired;
    startTimer(40, [&] { fired += "b"; });
    startTimer(10, [&] { fired += "a"; });
    const std::uint64_t cancelled = startTimer(20, [&] { fired += "x"; });
    cancelTimer(cancelled);
    int ticks = 0;
    std::uint64_t repeating = 0;
    repeating = startRepeatingTimer(5, [&] {
        if (++ticks == 4) cancelTimer(repeating);
    });
    startTimer(80, [&] {
        fired += "c";
        quitMainLoop();
    });
    runMainLoop();
    EXPECT_EQ(fired, "abc");
    EXPECT_EQ(ticks, 4);
}

TEST(MainLoop, WatchedDescriptorReportsReadableAndMayUnwatchItself) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string received;
    std::atomic<bool> unwatched {false};
    watchDescriptor(fds[0], [&](short revents) {
        ASSERT_TRUE(revents & POLLIN);
        char buffer[16];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got > 0) received.append(buffer, static_cast<std::size_t>(got));
        if (received == "pipe") {
            unwatchDescriptor(fds[0]);
            unwatched = true;
            // Leaves the loop later, so a handler still watching would be seen.
            startTimer(20, [] { quitMainLoop(); });
        }
    });
    std::thread writer([&] {
        [[maybe_unused]] ssize_t written = ::write(fds[1], "pi", 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        written = ::write(fds[1], "pe", 2);
        while (!unwatched) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        written = ::write(fds[1], "!", 1);  // after unwatching: never read
    });
    runMainLoop();
    writer.join();
    EXPECT_EQ(received, "pipe");
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(MainLoop, RunUntilEndsWhenDoneOnTimeoutOrOnQuit) {
    using Clock = std::chrono::steady_clock;
    bool done = false;
    startTimer(30, [&] { done = true; });
    EXPECT_TRUE(runUntil([&] { return done; }, 20000));

    // Nothing to do: the loop waits out the time and says so.
    const Clock::time_point started = Clock::now();
    EXPECT_FALSE(runUntil([] { return false; }, 80));
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(80));

    // A quit ends the run; what it left posted runs in the next one.
    int ranAfterQuit = 0;
    postToMainThread([&] {
        quitMainLoop();
        postToMainThread([&] { ++ranAfterQuit; });
    });
    const Clock::time_point quitStarted = Clock::now();
    EXPECT_FALSE(runUntil([] { return false; }, 20000));
    EXPECT_LT(Clock::now() - quitStarted, std::chrono::seconds(10));
    // The next run starts afresh and picks up what was left.
    EXPECT_TRUE(runUntil([&] { return ranAfterQuit == 1; }, 20000));
}

TEST(MainLoop, BufferedDescriptorIsServedWithoutBeingReadable) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Like Xlib: what was read ahead sits in the reader, the pipe stays empty.
    int readAhead = 3;
    std::vector<short> calls;
    watchBufferedDescriptor(
        fds[0], [&] { return readAhead > 0; },
        [&](short revents) {
            calls.push_back(revents);
            if (readAhead > 0) --readAhead;
        });
    EXPECT_TRUE(runUntil([&] { return readAhead == 0; }, 20000));
    EXPECT_EQ(calls, (std::vector<short> {POLLIN, POLLIN, POLLIN}));

    // Once nothing is buffered, only a readable descriptor calls it.
    calls.clear();
    EXPECT_FALSE(runUntil([&] { return !calls.empty(); }, 50));
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(runUntil([&] { return !calls.empty(); }, 20000));
    EXPECT_TRUE(calls.front() & POLLIN);
    unwatchDescriptor(fds[0]);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(MainLoop, NoDisplayWithoutAnXServer) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::setenv("DISPLAY", ":none-such", 1);
    EXPECT_FALSE(openMainDisplay());
    EXPECT_EQ(mainDisplay(), nullptr);
    if (display)
        ::setenv("DISPLAY", saved.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}
