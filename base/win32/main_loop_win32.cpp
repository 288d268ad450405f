// The main loop on Windows is the thread's message queue: posted tasks and
// timers run through a hidden message-only window, so they arrive through
// the same GetMessageW loop as every window message. Descriptor watches are
// POSIX only.
#include "base/main_loop.h"
#include "base/win32/task_window.h"

#include <windows.h>

#include <deque>
#include <map>
#include <mutex>

namespace {

// Messages from WM_APP up are left to applications, so this one does not collide with the
// system's.
constexpr UINT kRunTasksMessage = WM_APP + 1;
constexpr const wchar_t* kTaskClassName = L"QuilloraTasks";

// The lock guards tasks against posts from other threads, and window is changed only while it is
// held, so a poster sees a window that is still in use or none.
struct TaskQueue {
    std::mutex lock;
    std::deque<std::function<void()>> tasks;
    HWND window = nullptr;
};

// Never destroyed: another thread may post while static destructors run.
TaskQueue& taskQueue() {
    static TaskQueue* queue = new TaskQueue;
    return *queue;
}

struct Timer {
    std::function<void()> task;
    bool repeating = false;
};

// Main thread only.
std::map<UINT_PTR, Timer>& timers() {
    static std::map<UINT_PTR, Timer> table;
    return table;
}
// Counts up before use, so the first id is 1 and the id of a finished timer is not soon given to
// another.
UINT_PTR lastTimerId = 0;

void runPostedTasks() {
    TaskQueue& queue = taskQueue();
    std::deque<std::function<void()>> due;
    {
        const std::lock_guard<std::mutex> hold(queue.lock);
        // Takes the whole batch and lets go of the lock before running it. A task may therefore
        // post again without deadlock; what it posts goes into the emptied queue and waits for a
        // new message.
        due.swap(queue.tasks);
    }
    for (auto& task : due) task();
}

void runTimer(HWND window, UINT_PTR id) {
    const auto found = timers().find(id);
    // KillTimer does not remove a WM_TIMER already in the queue, so one may still arrive after
    // cancelTimer.
    if (found == timers().end()) {
        ::KillTimer(window, id);
        return;
    }
    // A copy: the task may cancel its own timer.
    const std::function<void()> task = found->second.task;
    // Windows timers repeat by themselves. A single one is ended before its task runs, so a task
    // that runs a nested loop is not started a second time.
    if (!found->second.repeating) {
        ::KillTimer(window, id);
        timers().erase(found);
    }
    task();
}

LRESULT CALLBACK taskWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunTasksMessage) {
        runPostedTasks();
        return 0;
    }
    if (message == WM_TIMER) {
        runTimer(window, wParam);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Call on the main thread: the table has no lock, and the timer belongs to the window made there.
// The entry is stored before the timer is set.
std::uint64_t addTimer(unsigned milliseconds, std::function<void()> task, bool repeating) {
    createTaskWindow();
    const UINT_PTR id = ++lastTimerId;
    timers()[id] = {std::move(task), repeating};
    ::SetTimer(taskQueue().window, id, milliseconds, nullptr);
    return id;
}

}  // namespace

void createTaskWindow() {
    TaskQueue& queue = taskQueue();
    // Makes repeated calls harmless. The thread that makes the window is the one whose loop
    // receives its messages.
    if (queue.window) return;
    WNDCLASSW taskClass = {};
    taskClass.lpfnWndProc = taskWindowProcedure;
    taskClass.hInstance = ::GetModuleHandleW(nullptr);
    taskClass.lpszClassName = kTaskClassName;
    ::RegisterClassW(&taskClass);
    const HWND window = ::CreateWindowExW(0, kTaskClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          taskClass.hInstance, nullptr);
    // Setting the window and looking for waiting tasks happen under one lock: a concurrent post
    // either finds the window or is found here.
    const std::lock_guard<std::mutex> hold(queue.lock);
    queue.window = window;
    // Tasks posted before the window existed are waiting for a wake-up.
    if (window && !queue.tasks.empty()) ::PostMessageW(window, kRunTasksMessage, 0, 0);
}

void destroyTaskWindow() {
    TaskQueue& queue = taskQueue();
    HWND window = nullptr;
    {
        const std::lock_guard<std::mutex> hold(queue.lock);
        window = queue.window;
        // Later posts find no window and only queue up. Such tasks are kept and get their wake-up
        // if the window is made again.
        queue.window = nullptr;
    }
    if (window) ::DestroyWindow(window);
    // The system's timers end with their window; this drops their tasks as well.
    timers().clear();
}

void postToMainThread(std::function<void()> task) {
    TaskQueue& queue = taskQueue();
    const std::lock_guard<std::mutex> hold(queue.lock);
    // One message is enough for a batch, since runPostedTasks empties the queue: ten posts in a
    // row send one wake-up, from the first.
    const bool wake = queue.tasks.empty();
    queue.tasks.push_back(std::move(task));
    if (wake && queue.window) ::PostMessageW(queue.window, kRunTasksMessage, 0, 0);
}

std::uint64_t startTimer(unsigned milliseconds, std::function<void()> task) {
    return addTimer(milliseconds, std::move(task), false);
}

std::uint64_t startRepeatingTimer(unsigned milliseconds, std::function<void()> task) {
    return addTimer(milliseconds < 1 ? 1 : milliseconds, std::move(task), true);
}

void cancelTimer(std::uint64_t id) {
    const UINT_PTR timerId = static_cast<UINT_PTR>(id);
    // An id that is unknown, already fired or already cancelled erases nothing, and the call ends
    // there.
    if (timers().erase(timerId) && taskQueue().window) ::KillTimer(taskQueue().window, timerId);
}

void runMainLoop() {
    MSG message;
    // GetMessageW gives 0 for the quit message and -1 for an error; "> 0" ends the loop on both.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void quitMainLoop() {
    ::PostQuitMessage(0);
}

// The quit message ends this run as it ends runMainLoop.
bool runUntil(const std::function<bool()>& done, unsigned timeoutMs) {
    // Without the window, tasks posted from other threads could not wake the wait below.
    createTaskWindow();
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (!done()) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // The condition may have been met by the last message, so it is asked once more.
            if (message.message == WM_QUIT) return done();
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
            // Asked after each message, so the run ends as soon as one fulfils it and the rest
            // stay queued.
            if (done()) return true;
        }
        const ULONGLONG now = ::GetTickCount64();
        // The deadline is looked at only once the queue is empty; a timeout of 0 thus handles what
        // is waiting and returns. Otherwise the wait gets just the time left: woken after 200 of
        // 500 ms, the next one lasts at most 300.
        if (now >= deadline) return false;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return true;
}
