// The browser's helper processes on Windows, from a snapshot of the
// system's processes; what each is comes from its command line (its --type=
// and --utility-sub-type= switches), read from its process parameters.
#include "browser/devtools/process/child_processes.h"

#include <windows.h>
// After windows.h, which they build on.
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <map>

#include "base/text.h"

namespace devtools {

namespace {

// Reads exactly size bytes at address in the other process.
bool readFrom(HANDLE process, const void* address, void* into, std::size_t size) {
    SIZE_T got = 0;
    return ::ReadProcessMemory(process, address, into, size, &got) && got == size;
}

// The command line the process was started with; empty when it cannot be
// read (gone meanwhile, or not ours to read).
std::wstring commandLineOf(DWORD pid) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) return {};
    std::wstring line;
    PROCESS_BASIC_INFORMATION basic = {};
    PEB peb = {};
    RTL_USER_PROCESS_PARAMETERS parameters = {};
    if (NT_SUCCESS(::NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr)) &&
        basic.PebBaseAddress && readFrom(process, basic.PebBaseAddress, &peb, sizeof peb) && peb.ProcessParameters &&
        readFrom(process, peb.ProcessParameters, &parameters, sizeof parameters) && parameters.CommandLine.Buffer &&
        parameters.CommandLine.Length <= 65534) {
        line.resize(parameters.CommandLine.Length / sizeof(wchar_t));
        if (!readFrom(process, parameters.CommandLine.Buffer, line.data(), parameters.CommandLine.Length)) line.clear();
    }
    ::CloseHandle(process);
    return line;
}

// The value of --name=value on the command line, split as the C runtime splits it.
std::string switchValue(const std::wstring& commandLine, const wchar_t* name) {
    if (commandLine.empty()) return {};
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(commandLine.c_str(), &count);
    if (!argv) return {};
    const std::wstring prefix = std::wstring(name) + L"=";
    std::string value;
    for (int i = 1; i < count && value.empty(); ++i) {
        const std::wstring argument = argv[i];
        if (argument.compare(0, prefix.size(), prefix) == 0)
            value =
                toUtf8(std::u16string(argument.begin() + static_cast<std::ptrdiff_t>(prefix.size()), argument.end()));
    }
    ::LocalFree(argv);
    return value;
}

}  // namespace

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
            const std::wstring line = commandLineOf(it->second);
            found.push_back(
                {static_cast<int>(it->second), switchValue(line, L"--type"), switchValue(line, L"--utility-sub-type")});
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
