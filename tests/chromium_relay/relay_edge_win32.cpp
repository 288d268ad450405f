// A stand-in for Edge that hands the DevTools pipe to a real Chromium: a
// Windows program (registered as msedge.exe for the shell under Wine) that
// takes the pipe the shell gives it as CRT descriptors 3 and 4, connects to
// the Linux helper (relay_helper.mjs) on a loopback port, proves itself with
// the helper's token, sends the switches the shell passed, and then relays
// bytes both ways. It ends when either side ends: the helper's clean end of
// the connection is Chromium's exit 0 (this program exits 0), a reset is any
// other end (exit 1); the shell's end of the pipe is passed on as the end
// of the connection's sending side, which closes Chromium's pipe.
//   QUILLORA_RELAY_PORT   the helper's port on 127.0.0.1
//   QUILLORA_RELAY_TOKEN  the token the helper waits for, sent first
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>
#include <io.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kNoHelper = 3, kNoPipe = 2, kHelperFailed = 1;

std::string narrow(const wchar_t* text) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::string environment(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value ? narrow(value) : std::string();
}

void ignoreInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}

HANDLE crtHandle(int descriptor) {
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle == -1 || handle == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

bool sendAll(SOCKET socket, const char* bytes, std::size_t count) {
    while (count > 0) {
        const int sent = ::send(socket, bytes, static_cast<int>(count), 0);
        if (sent <= 0) return false;
        bytes += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool writeAll(HANDLE pipe, const char* bytes, std::size_t count) {
    while (count > 0) {
        DWORD wrote = 0;
        if (!::WriteFile(pipe, bytes, static_cast<DWORD>(count), &wrote, nullptr)) return false;
        bytes += wrote;
        count -= wrote;
    }
    return true;
}

// The greeting: the token and a line end, the length of the switches
// (4 bytes, big-endian), then each switch in UTF-8 ended by a zero byte.
std::string greeting(const std::string& token) {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::string switches;
    for (int i = 1; i < count; ++i) switches += narrow(argv[i]) + '\0';
    ::LocalFree(argv);
    const auto length = static_cast<std::uint32_t>(switches.size());
    std::string out = token + "\n";
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 0xff);
    return out + switches;
}

struct Relay {
    HANDLE fromShell, toShell;
    SOCKET helper;
};

// The shell's commands to the helper; the shell's end is passed on.
DWORD WINAPI commandsToHelper(void* parameter) {
    Relay& relay = *static_cast<Relay*>(parameter);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(relay.fromShell, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) || got == 0)
            break;
        if (!sendAll(relay.helper, buffer.data(), got)) break;
    }
    ::shutdown(relay.helper, SD_SEND);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    _set_invalid_parameter_handler(ignoreInvalidParameter);
    const std::string port = environment(L"QUILLORA_RELAY_PORT"), token = environment(L"QUILLORA_RELAY_TOKEN");
    if (port.empty() || token.empty()) return kNoHelper;
    Relay relay {crtHandle(3), crtHandle(4), INVALID_SOCKET};
    if (relay.fromShell == INVALID_HANDLE_VALUE || relay.toShell == INVALID_HANDLE_VALUE) return kNoPipe;

    WSADATA winsock;
    if (::WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return kNoHelper;
    relay.helper = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(std::atoi(port.c_str())));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (relay.helper == INVALID_SOCKET ||
        ::connect(relay.helper, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return kNoHelper;
    const std::string hello = greeting(token);
    if (!sendAll(relay.helper, hello.data(), hello.size())) return kNoHelper;

    const HANDLE commands = ::CreateThread(nullptr, 0, commandsToHelper, &relay, 0, nullptr);
    if (!commands) return kNoHelper;
    // Chromium's answers and events to the shell, until the helper ends.
    std::vector<char> buffer(1 << 16);
    int code = kHelperFailed;
    for (;;) {
        const int got = ::recv(relay.helper, buffer.data(), static_cast<int>(buffer.size()), 0);
        if (got == 0) code = 0;
        if (got <= 0) break;
        // A shell that stopped reading is gone: so is the browser's purpose.
        if (!writeAll(relay.toShell, buffer.data(), static_cast<std::size_t>(got))) break;
    }
    ::CloseHandle(relay.toShell);
    ::closesocket(relay.helper);
    // The reader thread may still wait in ReadFile on the shell's pipe.
    ::ExitProcess(static_cast<UINT>(code));
}
