// Posted tasks and timers on Windows arrive through the thread's ordinary
// message loop, on the main thread; runUntil runs that same loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/main_loop.h"
#include "shell/shell_platform.h"

namespace {

// Dispatches this thread's messages until the time is up. The clock is read once per round and
// tested with now < end, so the unsigned end - now passed as the timeout is at least 1 and cannot
// wrap around.
void pumpFor(DWORD milliseconds) {
    const ULONGLONG end = ::GetTickCount64() + milliseconds;
    for (ULONGLONG now = ::GetTickCount64(); now < end; now = ::GetTickCount64()) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        // One wake can stand for several messages, so the queue is emptied before the next wait.
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }
}

TEST(Win32MainLoop, TasksFromAnyThreadRunInOrderOnTheLoopThread) {
    ASSERT_TRUE(registerWindowClasses());
    const DWORD loopThread = ::GetCurrentThreadId();
    std::vector<int> order;
    std::atomic<int> offThread {0};
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            postToMainThread([&, i] {
                order.push_back(i);
                if (::GetCurrentThreadId() != loopThread) ++offThread;
            });
    });
    // With the poster finished before any message is dispatched, an empty list shows that posting
    // only queues a task.
    poster.join();
    EXPECT_TRUE(order.empty()) << "nothing runs before the loop does";
    pumpFor(200);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(offThread, 0);
}

TEST(Win32MainLoop, TimersFireOnceAfterTheirDelayUnlessCancelled) {
    ASSERT_TRUE(registerWindowClasses());
    int fired = 0, cancelledFired = 0;
    ULONGLONG firedAt = 0;
    const ULONGLONG started = ::GetTickCount64();
    startTimer(60, [&] {
        ++fired;
        firedAt = ::GetTickCount64();
    });
    const std::uint64_t cancelled = startTimer(60, [&] { ++cancelledFired; });
    cancelTimer(cancelled);
    cancelTimer(cancelled);  // twice is harmless
    pumpFor(400);
    EXPECT_EQ(fired, 1);
    // GetTickCount64 advances in steps of some 10 to 16 ms, so a 60 ms timer may measure a little
    // short; 50 leaves room for that.
    EXPECT_GE(firedAt - started, 50u);
    EXPECT_EQ(cancelledFired, 0);
}

TEST(Win32MainLoop, RunUntilServesRepeatingTimersAndEndsOnTimeoutOrQuit) {
    ASSERT_TRUE(registerWindowClasses());
    int ticks = 0;
    std::uint64_t repeating = 0;
    // The callback captures the id by reference because the id is assigned only after the call
    // returns; the ticks come later, from the loop.
    repeating = startRepeatingTimer(10, [&] {
        if (++ticks == 3) cancelTimer(repeating);
    });
    EXPECT_TRUE(runUntil([&] { return ticks == 3; }, 20000));
    // About ten periods of the cancelled timer pass in these 100 ms, so a timer still running
    // would push ticks beyond 3.
    EXPECT_FALSE(runUntil([] { return false; }, 100));
    EXPECT_EQ(ticks, 3) << "a cancelled repeating timer stops";

    const ULONGLONG started = ::GetTickCount64();
    EXPECT_FALSE(runUntil([] { return false; }, 80));
    EXPECT_GE(::GetTickCount64() - started, 70u);

    // Queued before the run starts, so the quit is met inside runUntil; returning long before
    // 20000 ms tells it from a timeout.
    postToMainThread([] { quitMainLoop(); });
    const ULONGLONG quitStarted = ::GetTickCount64();
    EXPECT_FALSE(runUntil([] { return false; }, 20000));
    EXPECT_LT(::GetTickCount64() - quitStarted, 10000u);
}

}  // namespace
