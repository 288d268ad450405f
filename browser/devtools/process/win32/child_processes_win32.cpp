// The browser's helper processes on Windows, from a snapshot of the
// system's processes; what each is comes from its command line (its --type=
// and --utility-sub-type= switches), which the system hands over
// (ProcessCommandLineInformation) once per process: nothing reads the other
// process's memory, which security products watch for (only where that
// information class is missing, once per process).
#include "browser/devtools/process/child_processes.h"

#include <windows.h>
// After windows.h, which they build on.
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "base/text.h"

namespace devtools {

namespace {

// The information class that returns a process's command line (Windows
// 8.1 on), as a UNICODE_STRING followed by its characters.
constexpr PROCESSINFOCLASS kProcessCommandLineInformation = static_cast<PROCESSINFOCLASS>(60);

// Reads exactly size bytes at address in the other process.
bool readFrom(HANDLE process, const void* address, void* into, std::size_t size) {
    SIZE_T got = 0;
    return ::ReadProcessMemory(process, address, into, size, &got) && got == size;
}

// Where the system has no ProcessCommandLineInformation (before Windows 8.1,
// and Wine): the command line from the process parameters in its memory.
std::wstring commandLineFromMemory(DWORD pid) {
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

// The command line the process was started with; empty when it cannot be
// had (gone meanwhile, or not ours to ask about).
std::wstring commandLineOf(HANDLE process, DWORD pid) {
    std::vector<unsigned char> buffer(2048);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ULONG needed = 0;
        const NTSTATUS status = ::NtQueryInformationProcess(process, kProcessCommandLineInformation, buffer.data(),
                                                            static_cast<ULONG>(buffer.size()), &needed);
        if (NT_SUCCESS(status)) {
            UNICODE_STRING text;
            std::memcpy(&text, buffer.data(), sizeof text);
            if (!text.Buffer || text.Length == 0) return {};
            return std::wstring(text.Buffer, text.Length / sizeof(wchar_t));
        }
        if (status == static_cast<NTSTATUS>(0xC0000003L)) return commandLineFromMemory(pid);  // invalid class
        if (needed <= buffer.size() || needed > (1u << 20)) return {};
        buffer.resize(needed);
    }
    return {};
}

// What a helper is, told by its command line when it is first seen; a
// process id used again is known by its different start time.
struct HelperFacts {
    FILETIME created = {};
    std::string type, subType;
    bool read = false;  // the command line was there
};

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

std::optional<HelperFacts> helperFacts(DWORD pid, const std::map<DWORD, HelperFacts>& known);

std::vector<ChildProcess> descendantProcesses(int ancestorPid) {
    static std::map<DWORD, HelperFacts> known;  // main thread only
    std::multimap<DWORD, DWORD> children;       // parent -> child
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return {};
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID != entry.th32ParentProcessID)
            children.emplace(entry.th32ParentProcessID, entry.th32ProcessID);
    ::CloseHandle(snapshot);
    std::vector<ChildProcess> found;
    std::map<DWORD, HelperFacts> seenNow;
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
            // One that cannot be asked about is still a helper, of no known kind.
            const HelperFacts facts = helperFacts(it->second, known).value_or(HelperFacts {});
            // A command line not there yet (a process still starting) is asked for again.
            if (facts.read) seenNow[it->second] = facts;
            found.push_back({static_cast<int>(it->second), facts.type, facts.subType});
            parents.push_back(it->second);
        }
    }
    known = std::move(seenNow);
    return found;
}

// The facts of a running process: those known from before when its start
// time is the same, else read now.
std::optional<HelperFacts> helperFacts(DWORD pid, const std::map<DWORD, HelperFacts>& known) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return std::nullopt;
    HelperFacts facts;
    FILETIME exited = {}, kernel = {}, user = {};
    ::GetProcessTimes(process, &facts.created, &exited, &kernel, &user);
    const auto before = known.find(pid);
    if (before != known.end() && ::CompareFileTime(&before->second.created, &facts.created) == 0) {
        ::CloseHandle(process);
        return before->second;
    }
    const std::wstring line = commandLineOf(process, pid);
    ::CloseHandle(process);
    facts.read = !line.empty();
    facts.type = switchValue(line, L"--type");
    facts.subType = switchValue(line, L"--utility-sub-type");
    return facts;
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
