// Windows side of the OS layer: kernel32, shell32 and shlwapi calls.
#include "base/os.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

namespace {

// wchar_t is UTF-16 on Windows, so the program's text passes as it is.
const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
// A null pointer gives an empty string, because building a std::u16string from null is undefined.
std::u16string fromWide(const wchar_t* text) { return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string(); }
// Copies exactly count units, so callers pass the length the system reported and no terminator is
// searched for.
std::u16string fromWide(const wchar_t* text, std::size_t count) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), count);
}

} // namespace

// Splits the process's command line by the shell's quoting rules. No value means the split itself
// failed, which is different from an empty list.
std::optional<std::vector<std::u16string>> commandLineArguments() {
    int count = 0;
    LPWSTR* list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!list) return std::nullopt;
    std::vector<std::u16string> arguments;
    // CommandLineToArgvW puts the pointers and the strings in one block, so each string is copied
    // before the single LocalFree gives it all back.
    for (int i = 0; i < count; ++i) arguments.push_back(fromWide(list[i]));
    ::LocalFree(list);
    return arguments;
}

std::u16string temporaryFolder() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH, buffer);
    // On success n leaves out the terminator; a buffer that is too small yields the size needed
    // instead. Both that and a failure end as an empty string. A good result ends in a backslash.
    if (n == 0 || n >= MAX_PATH) return {};
    return fromWide(buffer, n);
}

std::u16string executablePath() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // A path that does not fit is cut and n equals MAX_PATH, so the longest path accepted has 259
    // characters.
    if (n == 0 || n >= MAX_PATH) return {};
    return fromWide(buffer, n);
}

std::u16string absolutePath(std::u16string_view path) {
    // A view need not end in a zero, which the system call needs, hence the copy.
    const std::u16string text(path);
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = ::GetFullPathNameW(wide(text), MAX_PATH, buffer, nullptr);
    if (n == 0 || n >= MAX_PATH) return {};
    return fromWide(buffer, n);
}

bool pathExists(std::u16string_view path) {
    const std::u16string text(path);
    return !text.empty() && ::GetFileAttributesW(wide(text)) != INVALID_FILE_ATTRIBUTES;
}

bool isFolder(std::u16string_view path) {
    const std::u16string text(path);
    const DWORD attributes = text.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide(text));
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes the last component only; the parent must exist. The outcome is dropped, so a caller that
// depends on the folder has to ask isFolder afterwards.
void createFolder(std::u16string_view path) {
    const std::u16string text(path);
    ::CreateDirectoryW(wide(text), nullptr);
}

void removeTree(std::u16string_view path) {
    // SHFileOperationW wants a list ended by two zero characters.
    wchar_t source[MAX_PATH + 1] = {};
    const std::size_t count = path.size() < MAX_PATH ? path.size() : MAX_PATH;
    for (std::size_t i = 0; i < count; ++i) source[i] = static_cast<wchar_t>(path[i]);
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = source;
    // No progress window, question or error box appears. FOF_ALLOWUNDO is not among the flags, so
    // nothing is sent to the recycle bin on purpose.
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    operation.lpszProgressTitle = L"";
    ::SHFileOperationW(&operation);
}

LocalTime localTime() {
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    LocalTime t;
    t.year = now.wYear;
    t.month = now.wMonth;
    t.day = now.wDay;
    t.hour = now.wHour;
    t.minute = now.wMinute;
    t.second = now.wSecond;
    t.millisecond = now.wMilliseconds;
    return t;
}

std::uint64_t tickCount64() { return ::GetTickCount64(); }

void sleepMilliseconds(unsigned milliseconds) { ::Sleep(milliseconds); }

OutputFile OutputFile::createOrReplace(std::u16string_view path) {
    const std::u16string text(path);
    // An existing file is emptied. Others may read it while it is being written.
    HANDLE file = ::CreateFileW(wide(text), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return OutputFile(file == INVALID_HANDLE_VALUE ? kInvalid : reinterpret_cast<std::intptr_t>(file));
}

OutputFile OutputFile::createNew(std::u16string_view path) {
    const std::u16string text(path);
    // CREATE_NEW fails when the name is taken, and sharing 0 keeps others from opening the file
    // until it is closed.
    HANDLE file = ::CreateFileW(wide(text), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return OutputFile(file == INVALID_HANDLE_VALUE ? kInvalid : reinterpret_cast<std::intptr_t>(file));
}

// The source is emptied so that two destructors do not close one handle.
OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kInvalid; }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    // Without this test a move onto itself would close the file and lose the handle.
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = kInvalid;
    }
    return *this;
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::write(const void* bytes, std::size_t count) const {
    if (!valid()) return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(reinterpret_cast<HANDLE>(handle_), bytes, static_cast<DWORD>(count), &written, nullptr);
    // A partial write counts as a failure, though the bytes written stay in the file.
    return ok && written == count;
}

void OutputFile::close() {
    if (valid()) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    // Makes a second close, such as the destructor's, do nothing.
    handle_ = kInvalid;
}
