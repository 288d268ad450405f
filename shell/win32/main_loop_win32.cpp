// The main loop's contract on Windows: posted tasks and one-shot timers run
// through a hidden message-only window, so they arrive through the same
// GetMessageW loop as every window message.
#include "base/main_loop.h"
#include "shell/win32/win32_windows.h"

#include <deque>
#include <map>
#include <mutex>

namespace {

constexpr UINT kRunTasksMessage = WM_APP + 1;
constexpr const wchar_t* kTaskClassName = L"QuilloraTasks";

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

// Main thread only.
std::map<UINT_PTR, std::function<void()>>& timers() {
    static std::map<UINT_PTR, std::function<void()>> table;
    return table;
}
// Raised before use, so ids start at 1 and go on rising; a late cancelTimer then does not hit a
// newer timer.
UINT_PTR lastTimerId = 0;

void runPostedTasks() {
    TaskQueue& queue = taskQueue();
    std::deque<std::function<void()>> due;
    {
        // The batch is swapped out under the lock but run without it, so a task may itself post.
        // What it posts lands in the emptied queue, gets a wake-up of its own and runs in a later
        // batch.
        const std::lock_guard<std::mutex> hold(queue.lock);
        due.swap(queue.tasks);
    }
    for (auto& task : due) task();
}

void runTimer(HWND window, UINT_PTR id) {
    ::KillTimer(window, id);
    const auto found = timers().find(id);
    // KillTimer does not take back a WM_TIMER already in the message queue, so one may still
    // arrive after cancelTimer; the missing entry makes it do nothing.
    if (found == timers().end()) return;
    // Moved out and erased before the call, because the task may start or cancel timers and so
    // change the table.
    const std::function<void()> task = std::move(found->second);
    timers().erase(found);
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

} // namespace

void createTaskWindow() {
    TaskQueue& queue = taskQueue();
    if (queue.window) return;
    WNDCLASSW taskClass = {};
    taskClass.lpfnWndProc = taskWindowProcedure;
    taskClass.hInstance = ::GetModuleHandleW(nullptr);
    taskClass.lpszClassName = kTaskClassName;
    ::RegisterClassW(&taskClass);
    const HWND window = ::CreateWindowExW(0, kTaskClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          taskClass.hInstance, nullptr);
    // Storing the window and looking at the queue under one lock means that a concurrent post
    // either sees the window and wakes it, or leaves its task to be found here.
    const std::lock_guard<std::mutex> hold(queue.lock);
    queue.window = window;
    // Tasks posted before the window existed are waiting for a wake-up.
    if (window && !queue.tasks.empty()) ::PostMessageW(window, kRunTasksMessage, 0, 0);
}

void destroyTaskWindow() {
    TaskQueue& queue = taskQueue();
    HWND window = nullptr;
    {
        // Posts made after this find no window and only queue up, until a new createTaskWindow
        // wakes them. Pending timers are dropped without being run.
        const std::lock_guard<std::mutex> hold(queue.lock);
        window = queue.window;
        queue.window = nullptr;
    }
    if (window) ::DestroyWindow(window);
    timers().clear();
}

void postToMainThread(std::function<void()> task) {
    TaskQueue& queue = taskQueue();
    const std::lock_guard<std::mutex> hold(queue.lock);
    // Only a task entering an empty queue sends the message, since one run takes the whole batch:
    // three quick posts need one wake-up.
    const bool wake = queue.tasks.empty();
    queue.tasks.push_back(std::move(task));
    if (wake && queue.window) ::PostMessageW(queue.window, kRunTasksMessage, 0, 0);
}

std::uint64_t startTimer(unsigned milliseconds, std::function<void()> task) {
    createTaskWindow();
    const UINT_PTR id = ++lastTimerId;
    timers()[id] = std::move(task);
    ::SetTimer(taskQueue().window, id, milliseconds, nullptr);
    return id;
}

void cancelTimer(std::uint64_t id) {
    const UINT_PTR timerId = static_cast<UINT_PTR>(id);
    // An id that has already fired or been cancelled is no longer in the table, so nothing is
    // killed for it.
    if (timers().erase(timerId) && taskQueue().window) ::KillTimer(taskQueue().window, timerId);
}
