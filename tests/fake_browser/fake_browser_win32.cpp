// A stand-in for a Chromium-family browser on Windows, for tests of the
// shell's Windows browser layer: it takes the DevTools pipe as CRT
// descriptors 3 and 4 (or from --remote-debugging-io-pipes=<r>,<w>), speaks
// the CBOR envelope, opens a visible Chrome_WidgetWin_1 window and can
// misbehave on purpose:
//   --fake-mode=exit-at-once|garbage|silence|close-mid-message|ignore-close|
//               no-window (no window at all, and the page stays open)|
//               silence-close (silence, for a run ended before its limit)|
//               helpers-crash (starts a GPU, a network utility, a decoder
//               utility and a renderer process, and ends them after 4 s)|
//               windows (after the load: a tooltip, a menu and a second
//               top-level window; the page stays open)|
//               scaled-<dpi> (the page stays open, for a run on a scaled
//               display)|
//               end-session (the page stays open, for a run the user's
//               session ends under)|
//               end-pipe-stay (closes its ends of the pipe at once and runs
//               on, as a browser stuck in its shutdown)|
//               exit-once (the first start by a program exits 0 without a
//               word, as a browser handing over to its update; the next
//               start is a normal one)
//   --fake-assets=<folder>       the packaged files to compare fetches with
//   --fake-beside=<folder>       files beside the start document, compared
//   --fake-fetch=<name>,<name>   with those there, asked for after it
//   --fake-exit-code=<n>         the code of every exit (default 0)
//   --fake-window=none|helper    no window, or the window in a child process
//   --fake-probe-handle=<n>      tells in Browser.getVersion whether that
//                                handle value is open here
//   --fake-stay                  no window.close() after the content run
//   --fake-record=<file>         appends what happened, in order, one line
//                                each: "Browser.close" when the command
//                                came, "WM_DESTROY" when its window was
//                                destroyed (by whoever)
// Switches in QUILLORA_FAKE_BROWSER_ARGS (separated by spaces) count too.
// Started with --type=<kind> it stands in for one of its own helpers: it
// only waits to be ended.
#include <windows.h>
// After windows.h, which they build on.
#include <io.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "browser/devtools/wire/cbor.h"
#include "fake_protocol.h"
#include "fake_windows_win32.h"

namespace {

struct Options {
    std::wstring mode;
    std::wstring window;
    std::string assets;
    std::string beside;
    std::wstring record;
    std::vector<std::string> fetch;
    UINT exitCode = 0;
    HANDLE switchIn = INVALID_HANDLE_VALUE, switchOut = INVALID_HANDLE_VALUE;
    bool hasProbe = false;
    HANDLE probe = nullptr;
    bool stay = false;
    bool helper = false;
    bool helperType = false;
};

std::string narrow(const std::wstring& text) {
    std::string out(
        static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)),
        '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

HANDLE handleFrom(const std::wstring& digits) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(digits.c_str(), nullptr, 10)));
}

Options parse() {
    Options options;
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> args(argv + 1, argv + count);
    ::LocalFree(argv);
    // A browser the shell starts gets the shell's switches only: a program
    // test sets the fake's own in its environment.
    if (const wchar_t* extra = ::_wgetenv(L"QUILLORA_FAKE_BROWSER_ARGS")) {
        const std::wstring text = extra;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(L' ', at), text.size());
            if (end > at) args.push_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    for (const std::wstring& arg : args) {
        const auto value = [&](const wchar_t* name) -> const wchar_t* {
            const std::wstring prefix = name;
            return arg.rfind(prefix, 0) == 0 ? arg.c_str() + prefix.size() : nullptr;
        };
        if (const wchar_t* v = value(L"--fake-mode="))
            options.mode = v;
        else if (const wchar_t* v = value(L"--fake-window="))
            options.window = v;
        else if (const wchar_t* v = value(L"--fake-assets="))
            options.assets = narrow(v);
        else if (const wchar_t* v = value(L"--fake-beside="))
            options.beside = narrow(v);
        else if (const wchar_t* v = value(L"--fake-record="))
            options.record = v;
        else if (const wchar_t* v = value(L"--fake-fetch=")) {
            const std::string names = narrow(v);
            for (std::size_t at = 0; at < names.size();) {
                const std::size_t end = std::min(names.find(',', at), names.size());
                if (end > at) options.fetch.push_back(names.substr(at, end - at));
                at = end + 1;
            }
        } else if (const wchar_t* v = value(L"--fake-exit-code="))
            options.exitCode = static_cast<UINT>(std::wcstoul(v, nullptr, 10));
        else if (const wchar_t* v = value(L"--fake-probe-handle="))
            options.hasProbe = true, options.probe = handleFrom(v);
        else if (arg == L"--fake-stay")
            options.stay = true;
        else if (arg == L"--fake-helper")
            options.helper = true;
        else if (value(L"--type="))
            options.helperType = true;
        else if (const wchar_t* v = value(L"--remote-debugging-io-pipes=")) {
            const std::wstring pair = v;
            const std::size_t comma = pair.find(L',');
            if (comma != std::wstring::npos) {
                options.switchIn = handleFrom(pair.substr(0, comma));
                options.switchOut = handleFrom(pair.substr(comma + 1));
            }
        }
    }
    if (options.mode == L"no-window") options.window = L"none", options.stay = true;
    if (options.mode == L"windows" || options.mode == L"end-session" || options.mode.rfind(L"scaled", 0) == 0)
        options.stay = true;
    return options;
}

void ignoreInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}

HANDLE crtHandle(int descriptor) {
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle == -1 || handle == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

bool writeAll(HANDLE pipe, const std::vector<unsigned char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        if (!::WriteFile(pipe, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr))
            return false;
        done += wrote;
    }
    return true;
}

// Reads until end of input; false on a read error.
template <typename OnBytes>
void readUntilEnd(HANDLE pipe, OnBytes onBytes) {
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) || got == 0) return;
        if (!onBytes(buffer.data(), got)) return;
    }
}

// The order of events for --fake-record, from both threads.
std::wstring recordPath;
CRITICAL_SECTION recordLock;

void record(const char* line) {
    if (recordPath.empty()) return;
    ::EnterCriticalSection(&recordLock);
    const HANDLE file = ::CreateFileW(recordPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const std::string text = std::string(line) + "\n";
        DWORD wrote = 0;
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
        ::CloseHandle(file);
    }
    ::LeaveCriticalSection(&recordLock);
}

// The page's window (the visible one), once open.
HWND pageWindow = nullptr;

void openWindow() {
    fakewin::onPageWindowDestroyed([] { record("WM_DESTROY"); });
    pageWindow = fakewin::openPageWindow();
}

void runWindowLoop() {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// A second process of the same job (this program with the switches given);
// its handle, or null.
HANDLE startSelf(const wchar_t* switches) {
    std::wstring line = L"\"";
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    line += self;
    line += L"\" ";
    line += switches;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

// Whether this is the first start of the fake by its parent process (a
// marker in the temporary folder, named after the parent, says).
bool firstStartByParent() {
    DWORD parent = 0;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == ::GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    ::CloseHandle(snapshot);
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring marker = std::wstring(temp) + L"quillora-fake-started-" + std::to_wstring(parent);
    const HANDLE file =
        ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ::DeleteFileW(marker.c_str());
        return false;
    }
    ::CloseHandle(file);
    return true;
}

// The window in a second process of the same job, as a browser's may be.
void startHelper() {
    if (const HANDLE helper = startSelf(L"--fake-helper")) ::CloseHandle(helper);
}

// A helper tells that it has started through an event named after it: Wine's
// server crashes when a process is killed before its first thread has run.
std::wstring readyEventName(DWORD pid) {
    return L"quillora-fake-helper-ready-" + std::to_wstring(pid);
}

// Helpers of the kinds a browser starts, ended (as a crash would end them)
// a while after they have started, when the shell has seen them.
DWORD WINAPI crashHelpers(void*) {
    const wchar_t* const kinds[] = {
        L"--type=gpu-process",
        L"--type=utility --utility-sub-type=network.mojom.NetworkService",
        L"--type=utility --utility-sub-type=media.mojom.MediaParserFactory",
        L"--type=renderer",
    };
    std::vector<HANDLE> helpers;
    for (const wchar_t* kind : kinds)
        if (const HANDLE helper = startSelf(kind)) helpers.push_back(helper);
    for (const HANDLE helper : helpers) {
        const HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, readyEventName(::GetProcessId(helper)).c_str());
        const HANDLE either[] = {ready, helper};
        if (ready) ::WaitForMultipleObjects(2, either, FALSE, 60000);
        if (ready) ::CloseHandle(ready);
    }
    ::Sleep(4000);
    for (const HANDLE helper : helpers) {
        ::TerminateProcess(helper, 3);
        ::CloseHandle(helper);
    }
    return 0;
}

std::string pipeFacts(const Options& options, HANDLE in, HANDLE out) {
    const HANDLE crtIn = crtHandle(3), crtOut = crtHandle(4);
    const bool crt = crtIn != INVALID_HANDLE_VALUE && crtOut != INVALID_HANDLE_VALUE;
    const bool fromSwitch = options.switchIn != INVALID_HANDLE_VALUE && options.switchOut != INVALID_HANDLE_VALUE;
    std::string facts =
        crt && fromSwitch
            ? (crtIn == options.switchIn && crtOut == options.switchOut ? "pipes=crt+switch" : "pipes=mismatch")
        : crt        ? "pipes=crt"
        : fromSwitch ? "pipes=switch"
                     : "pipes=none";
    if (options.hasProbe) {
        DWORD flags = 0;
        facts += ::GetHandleInformation(options.probe, &flags) ? " probe=open" : " probe=closed";
    }
    (void)in, (void)out;
    return facts;
}

struct Conversation {
    Options options;
    HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
};

// The conversation's thread and the window thread (its page messages) take
// turns at the protocol and the pipe.
std::mutex talking;
fake::Protocol* speaking = nullptr;

DWORD WINAPI converse(void* parameter) {
    Conversation& talk = *static_cast<Conversation*>(parameter);
    const Options& options = talk.options;
    const std::wstring& mode = options.mode;

    if (mode == L"end-pipe-stay") {
        ::CloseHandle(talk.in);
        ::CloseHandle(talk.out);
        ::Sleep(INFINITE);
    }
    if (mode == L"garbage") {
        const char noise[] = "this is no envelope \xff\xfe\x00 at all";
        writeAll(talk.out, std::vector<unsigned char>(noise, noise + sizeof noise));
    }
    if (mode == L"garbage" || mode == L"silence" || mode == L"silence-close") {
        readUntilEnd(talk.in, [](const unsigned char*, DWORD) { return true; });
        ::ExitProcess(options.exitCode);
    }

    fake::ProtocolOptions protocolOptions;
    protocolOptions.assetsFolder = options.assets;
    protocolOptions.besideFolder = options.beside;
    protocolOptions.besideNames = options.fetch;
    protocolOptions.facts = pipeFacts(options, talk.in, talk.out);
    protocolOptions.closeAfterContent = !options.stay;
    if (mode == L"windows") protocolOptions.onLoaded = [] { fakewin::openPlayWindows(); };
    bool writable = true;
    fake::Protocol protocol(protocolOptions, [&](const devtools::Value& message) {
        std::vector<unsigned char> bytes = devtools::encodeCborMessage(message);
        if (mode == L"close-mid-message") {
            // Half a reply, then the pipe goes and so does the process.
            bytes.resize(bytes.size() / 2);
            writeAll(talk.out, bytes);
            ::CloseHandle(talk.out);
            ::ExitProcess(options.exitCode);
        }
        if (writable && !writeAll(talk.out, bytes)) writable = false;
    });
    {
        std::lock_guard<std::mutex> lock(talking);
        speaking = &protocol;
    }
    devtools::CborFramer framer(256u << 20);
    bool closing = false;
    readUntilEnd(talk.in, [&](const unsigned char* bytes, DWORD count) {
        framer.append(bytes, count);
        std::vector<unsigned char> message;
        for (;;) {
            const devtools::CborFramer::Result result = framer.next(message);
            if (result == devtools::CborFramer::Result::NeedMore) return true;
            if (result == devtools::CborFramer::Result::Broken) ::ExitProcess(9);
            const std::optional<devtools::Value> decoded = devtools::decodeCbor(message.data(), message.size());
            if (!decoded) continue;
            const bool closeCommand = (*decoded)["method"].asString() == "Browser.close";
            if (closeCommand) record("Browser.close");
            std::lock_guard<std::mutex> lock(talking);
            if (!protocol.handle(*decoded)) {
                speaking = nullptr;
                closing = true;
                return false;
            }
        }
    });
    {
        std::lock_guard<std::mutex> lock(talking);
        speaking = nullptr;
    }
    // A browser that hangs on Browser.close: only its job can end it.
    if (closing && mode == L"ignore-close") ::Sleep(INFINITE);
    // As Chromium does on its close command: its windows go before it ends.
    if (closing && pageWindow) ::SendMessageTimeoutW(pageWindow, WM_CLOSE, 0, 0, SMTO_NORMAL, 2000, nullptr);
    ::ExitProcess(options.exitCode);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    _set_invalid_parameter_handler(ignoreInvalidParameter);
    Conversation talk;
    talk.options = parse();
    const Options& options = talk.options;
    ::InitializeCriticalSection(&recordLock);
    recordPath = options.record;
    if (options.helper) {
        openWindow();
        runWindowLoop();
        return 0;
    }
    if (options.helperType) {
        if (const HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, readyEventName(::GetCurrentProcessId()).c_str()))
            ::SetEvent(ready);
        ::Sleep(INFINITE);
        return 0;
    }
    if (options.mode == L"exit-at-once") return static_cast<int>(options.exitCode);
    if (options.mode == L"exit-once" && firstStartByParent()) return 0;

    talk.in = crtHandle(3);
    talk.out = crtHandle(4);
    if (talk.in == INVALID_HANDLE_VALUE || talk.out == INVALID_HANDLE_VALUE) {
        talk.in = options.switchIn;
        talk.out = options.switchOut;
    }
    if (talk.in == INVALID_HANDLE_VALUE || talk.out == INVALID_HANDLE_VALUE) return 2;

    fakewin::becomeDpiAware();
    fakewin::setReporter([](const std::string& text) {
        std::lock_guard<std::mutex> lock(talking);
        if (speaking) speaking->pageMessage(text);
    });
    if (options.window == L"helper")
        startHelper();
    else if (options.window != L"none")
        openWindow();
    if (options.mode == L"helpers-crash") ::CreateThread(nullptr, 0, crashHelpers, nullptr, 0, nullptr);
    ::CreateThread(nullptr, 0, converse, &talk, 0, nullptr);
    runWindowLoop();
    return 0;
}
