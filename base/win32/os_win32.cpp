// Windows side of the OS layer: kernel32, shell32 and shlwapi calls.
#include "base/os.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

namespace {

// wchar_t is UTF-16 on Windows, so the program's text passes as it is.
const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}
// The explicit null test is needed because the string constructor would look for a terminator
// behind the pointer.
std::u16string fromWide(const wchar_t* text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}
// For results whose length is known; the text is taken up to count, terminator left out.
std::u16string fromWide(const wchar_t* text, std::size_t count) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), count);
}

}  // namespace

// The program's own name is normally the first entry. Callers must tell no value, a failed split,
// from a list.
std::optional<std::vector<std::u16string>> commandLineArguments() {
    int count = 0;
    LPWSTR* list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!list) return std::nullopt;
    std::vector<std::u16string> arguments;
    // The copies outlive the list, whose strings vanish together with it in the one LocalFree.
    for (int i = 0; i < count; ++i) arguments.push_back(fromWide(list[i]));
    ::LocalFree(list);
    return arguments;
}

// GetTempPathW is the user's own folder already; nothing is ever in the way.
std::u16string temporaryFolder(std::u16string*) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH, buffer);
    // A value of MAX_PATH or more is a size request, not a length, so the buffer holds no usable
    // path then.
    if (n == 0 || n >= MAX_PATH) return {};
    return fromWide(buffer, n);
}

std::u16string executablePath() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // n equal to MAX_PATH means the path was cut; an empty result is better than a wrong path.
    if (n == 0 || n >= MAX_PATH) return {};
    return fromWide(buffer, n);
}

// An installed program's folder is Program Files, which only an
// administrator can write: the folder's rights decide.
bool programFolderIsUsersOwn(std::u16string_view) {
    return true;
}

// The user's own temporary folder is never a subfolder of ours.
void removePrivateTemporaryFolderIfEmpty() {}

// Gives the first reason that applies, in the order tested; an empty string means none was found.
std::u16string folderUnusableBecause(std::u16string_view folder) {
    const std::wstring path(folder.begin(), folder.end());
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // Must precede the bit tests: INVALID_FILE_ATTRIBUTES has all bits set, so a missing folder
    // would come out as "read-only".
    if (folder.empty() || attributes == INVALID_FILE_ATTRIBUTES) return u"missing";
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return u"not a folder";
    if (attributes & FILE_ATTRIBUTE_READONLY) return u"read-only";
    return {};
}

// Resolves against the current directory by text alone; the path need not exist.
std::u16string absolutePath(std::u16string_view path) {
    const std::u16string text(path);
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = ::GetFullPathNameW(wide(text), MAX_PATH, buffer, nullptr);
    if (n == 0 || n >= MAX_PATH) return {};
    return fromWide(buffer, n);
}

bool pathExists(std::u16string_view path) {
    const std::u16string text(path);
    // Files and folders both count. A path whose attributes cannot be read counts as absent,
    // whatever the cause.
    return !text.empty() && ::GetFileAttributesW(wide(text)) != INVALID_FILE_ATTRIBUTES;
}

bool isFolder(std::u16string_view path) {
    const std::u16string text(path);
    const DWORD attributes = text.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide(text));
    // The first half keeps the all-ones failure value from passing the directory bit test.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Judges the opened object, not the name. FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too,
// so it is turned down by its attribute below.
bool isRegularFile(std::u16string_view path) {
    const std::u16string text(path);
    if (text.empty()) return false;
    // Opening follows links; no access is asked for, so nothing is locked or read.
    const HANDLE handle = ::CreateFileW(wide(text), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info {};
    // The order matters: info is filled by the second call and read only after that succeeded.
    // FILE_TYPE_DISK rules out pipes and consoles.
    const bool regular = ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
                         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ::CloseHandle(handle);
    return regular;
}

// A folder that exists already is left as it is, and a missing parent is not made. No result is
// reported.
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
    // Runs without windows or questions, so a failure goes unseen here; a caller that must know
    // has to check the path afterwards.
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    operation.lpszProgressTitle = L"";
    ::SHFileOperationW(&operation);
}

bool entryExists(std::u16string_view path) {
    // GetFileAttributesW looks at a link itself, not at its target.
    return pathExists(path);
}

FolderState makeOwnFolder(std::u16string_view path, unsigned) {
    // The temporary folder is the user's own; a reparse point is the one
    // thing that could lead writes elsewhere.
    const std::u16string text(path);
    if (text.empty()) return FolderState::Missing;
    ::CreateDirectoryW(wide(text), nullptr);
    // Whether the call above made the folder or found the name taken, the attributes of what is
    // there now decide. They belong to a link itself, not to its target.
    const DWORD attributes = ::GetFileAttributesW(wide(text));
    if (attributes == INVALID_FILE_ATTRIBUTES) return FolderState::Missing;
    // Comes before the folder test because a junction carries both bits and would otherwise pass
    // as Own.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FolderState::Link;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FolderState::NotAFolder;
    return FolderState::Own;
}

// Opens or creates the file, then tries for an exclusive lock without waiting. An empty FileLock
// means it was not obtained. Sharing is wide open on purpose: the lock keeps a second taker out,
// not the open, so that taker gets as far as LockFileEx and fails there.
FileLock FileLock::tryTake(std::u16string_view path) {
    const std::u16string text(path);
    HANDLE file =
        ::CreateFileW(wide(text), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info = {};
    OVERLAPPED at = {};
    // The open does not follow a link, so a link shows its own attribute here and is refused. One
    // byte at offset 0 stands for the whole file; a lock may lie past the end, so an empty file
    // will do.
    if (!::GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        ::CloseHandle(file);
        return {};
    }
    // The path is kept along with the handle for removeFileAndRelease.
    return FileLock(reinterpret_cast<std::intptr_t>(file), text);
}

void FileLock::removeFileAndRelease() {
    // Deletes while the lock is still held, which the delete sharing in tryTake allows. Without a
    // held lock the file is left alone, as it may be another holder's.
    if (held()) ::DeleteFileW(wide(path_));
    release();
}

void FileLock::release() {
    // Closing the handle lets go of its locks.
    if (held()) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    // A second release then finds nothing to close.
    handle_ = kInvalid;
}

LocalTime localTime() {
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    LocalTime t;
    t.year = now.wYear;
    // Months count from 1 here, not from 0 as in the C library's tm.
    t.month = now.wMonth;
    t.day = now.wDay;
    t.hour = now.wHour;
    t.minute = now.wMinute;
    t.second = now.wSecond;
    t.millisecond = now.wMilliseconds;
    return t;
}

std::uint64_t tickCount64() {
    // Milliseconds since the system started: good for measuring spans, untouched by changes to the
    // clock.
    return ::GetTickCount64();
}

void sleepMilliseconds(unsigned milliseconds) {
    ::Sleep(milliseconds);
}

OutputFile OutputFile::createOrReplace(std::u16string_view path) {
    const std::u16string text(path);
    // Replaces the content of an existing file at once, before anything is written. Readers are
    // let in during writing, other writers are not.
    HANDLE file = ::CreateFileW(wide(text), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return OutputFile(file == INVALID_HANDLE_VALUE ? kInvalid : reinterpret_cast<std::intptr_t>(file));
}

namespace {

// CREATE_NEW fails on any existing name, a link or reparse point included.
std::intptr_t createNewFile(std::u16string_view path, DWORD sharing) {
    const std::u16string text(path);
    HANDLE file = ::CreateFileW(wide(text), GENERIC_WRITE, sharing, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // OutputFile takes this value as it is, so the failure value has to be one that valid() turns
    // down.
    return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(file);
}

}  // namespace

OutputFile OutputFile::createNew(std::u16string_view path) {
    return OutputFile(createNewFile(path, 0));
}

OutputFile OutputFile::createNewReadable(std::u16string_view path) {
    return OutputFile(createNewFile(path, FILE_SHARE_READ));
}

bool OutputFile::write(const void* bytes, std::size_t count) const {
    if (!valid()) return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(reinterpret_cast<HANDLE>(handle_), bytes, static_cast<DWORD>(count), &written, nullptr);
    // Success means that every byte was taken; after a short write the file keeps the part that
    // got through.
    return ok && written == count;
}

void OutputFile::close() {
    if (valid()) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    // Forgetting the handle keeps a later close from closing a number the system may have given to
    // another object.
    handle_ = kInvalid;
}
