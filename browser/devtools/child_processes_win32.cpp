// The browser's helper processes on Windows, from a snapshot of the
// system's processes (their command lines are not read: a helper is known
// by its place under the browser only).
#include "browser/devtools/child_processes.h"

#include <windows.h>
#include <tlhelp32.h>

#include <map>

namespace devtools {

std::vector<ChildProcess> descendantProcesses(int ancestorPid) {
    std::multimap<DWORD, DWORD> children;  // parent -> child
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return {};
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID != entry.th32ParentProcessID)
            children.emplace(entry.th32ParentProcessID, entry.th32ProcessID);
    ::CloseHandle(snapshot);
    std::vector<ChildProcess> found;
    std::vector<DWORD> parents = {static_cast<DWORD>(ancestorPid)};
    // A reused parent id could make a cycle: each process is taken once.
    while (!parents.empty() && found.size() < 4096) {
        const DWORD parent = parents.back();
        parents.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            if (!processRunning(static_cast<int>(it->second))) continue;
            bool seen = false;
            for (const ChildProcess& child : found) seen = seen || child.pid == static_cast<int>(it->second);
            if (seen) continue;
            found.push_back({static_cast<int>(it->second), {}, {}});
            parents.push_back(it->second);
        }
    }
    return found;
}

bool processRunning(int pid) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return false;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

}  // namespace devtools
