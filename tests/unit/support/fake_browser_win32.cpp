/*
 * Turns environment variables into Windows paths for the browser tests and runs the thread's
 * message queue while they wait. The pump alternates between testing the condition, sleeping
 * briefly and emptying the queue.
 */
#include "unit/support/fake_browser_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "shell/shell_platform.h"

namespace {

std::u16string windowsPath(const char* variable, const char* suffix) {
    const char* value = std::getenv(variable);
    if (!value) return {};
    std::string path = std::string(value) + suffix;
    for (char& c : path)
        if (c == '/') c = '\\';
    return std::u16string(path.begin(), path.end());
}

}  // namespace

std::u16string fakeBrowserPath() {
    return windowsPath("QUILLORA_FAKE_BROWSER", "");
}

std::u16string assetsFolder() {
    return windowsPath("QUILLORA_SOURCE_DIR", "/assets");
}

bool pumpUntil(const std::function<bool()>& done, unsigned timeoutMs) {
    registerWindowClasses();  // the main loop's task window with them
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (!done()) {
        const ULONGLONG now = ::GetTickCount64();
        // Leaving here keeps the unsigned end - now below from wrapping. With 500 ms left the wait
        // is 20 ms, with 7 left it is 7.
        if (now >= end) return false;
        // Conditions that no message announces are looked at again now and then.
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)),
                                    QS_ALLINPUT);
        MSG message;
        // The queue is emptied before the next wait, which wakes only for input that arrived since
        // the queue was last looked at.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return true;
}
