// Windows side of the progress files: kernel32 calls on UTF-16 paths. The
// per-user folder's own access list keeps others out; reparse points (links)
// are never followed.
#include "shell/progress_files.h"

#include <windows.h>

namespace {

// wchar_t is 16 bits on Windows, so the code units carry over one for one. The copy also supplies
// the terminating null that the Win32 calls need and a string view does not promise.
std::wstring wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}
std::u16string fromWide(const wchar_t* text, std::size_t count) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), count);
}

// Owns one file handle and closes it once. The empty state is INVALID_HANDLE_VALUE, which is what
// CreateFileW returns on failure, so a failed open can be wrapped directly and tested with
// valid().
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    void close() {
        if (valid()) ::CloseHandle(handle_);
        // Marks the handle as gone, so that the destructor does not close it a second time after
        // an explicit close().
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

// A real folder: no reparse point, not a file.
bool isPlainFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Opens a link itself rather than what it points to, which lets isRegularFile turn it down.
// Sharing is for reading only, so the open fails while another handle has the file open for
// writing.
HANDLE openExisting(const std::wstring& path) {
    return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Asks the open handle, not the path, so the answer holds for the very file that is then read.
bool isRegularFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info = {};
    return ::GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// Writes in pieces of at most 1 MiB, as WriteFile takes a 32-bit count: 2.5 MiB needs at least
// three calls. A successful write of zero bytes counts as failure, or the loop might not end.
bool writeAll(HANDLE file, const char* bytes, std::size_t count) {
    while (count > 0) {
        const DWORD chunk = count > 1u << 20 ? 1u << 20 : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!::WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        count -= written;
    }
    return true;
}

// Empties the folder first, because RemoveDirectoryW takes only an empty one. Links are removed as
// entries and not entered, so what they point to stays. Failures are not reported; whatever could
// not be deleted is left behind.
void removeFolderTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                removeFolderTree(path);
            else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                ::RemoveDirectoryW(path.c_str());
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

std::u16string userProgressFolder() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, so a result of MAX_PATH or
    // more means there is no usable value. An empty result tells the caller that there is no
    // folder.
    if (n == 0 || n >= MAX_PATH) return {};
    std::u16string folder = fromWide(buffer, n);
    while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
    if (folder.empty()) return {};
    return folder + u"\\Quillora";
}

bool createPrivateFolder(std::u16string_view path) {
    const std::wstring folder = wide(path);
    if (folder.empty()) return false;
    // Starts after the drive's "C:\" and makes each parent in turn: for C:\a\b\c, first C:\a and
    // then C:\a\b. Results are ignored, since a parent that already exists fails too.
    for (std::size_t at = folder.find_first_of(L"\\/", 3); at != std::wstring::npos;
         at = folder.find_first_of(L"\\/", at + 1))
        ::CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    // A new folder takes the access list of its parent: the user's own
    // local application data is closed to other users.
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // This check alone decides the result: a folder that was already there is accepted, a file or
    // a link of that name is not.
    return isPlainFolder(folder);
}

// An empty list means a folder without regular files; nullopt means that it is no plain folder or
// could not be listed.
std::optional<std::vector<FileEntry>> regularFilesIn(std::u16string_view folder) {
    const std::wstring base = wide(folder);
    if (!isPlainFolder(base)) return std::nullopt;
    std::vector<FileEntry> files;
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((base + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? std::optional(files) : std::nullopt;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
        const std::uint64_t size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        files.push_back({fromWide(found.cFileName, wcslen(found.cFileName)), size});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return files;
}

// Gives the number of bytes copied, counted as they are written, which may differ from a size
// listed earlier. On failure no partial target is left, provided it can be deleted.
std::optional<std::uint64_t> copyToNewFile(std::u16string_view from, std::u16string_view to) {
    Handle source(openExisting(wide(from)));
    if (!source.valid() || !isRegularFile(source.get())) return std::nullopt;
    const std::wstring target = wide(to);
    // CREATE_NEW refuses a name already in use, so an existing file is neither overwritten nor
    // reached by the clean-up below.
    Handle copy(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!copy.valid()) return std::nullopt;
    std::uint64_t total = 0;
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(source.get(), buffer, sizeof buffer, &read, nullptr)) ok = false;
        // A successful read of zero bytes is the end of the file.
        if (!ok || read == 0) break;
        if (!writeAll(copy.get(), buffer, read)) {
            ok = false;
            break;
        }
        total += read;
    }
    // Success is reported only once the data has been flushed to the disk, not merely handed to
    // the system's cache.
    ok = ok && ::FlushFileBuffers(copy.get());
    // Closed before the deletion below: the file was opened without sharing, and DeleteFileW would
    // fail while the handle is open.
    copy.close();
    if (!ok) {
        ::DeleteFileW(target.c_str());
        return std::nullopt;
    }
    return total;
}

// Follows the same rules as copyToNewFile: a new name only, flushed before success, closed before
// a failed file is deleted. Empty input makes an empty file.
bool writeNewFile(std::u16string_view path, std::string_view bytes) {
    const std::wstring target = wide(path);
    Handle file(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    const bool ok = writeAll(file.get(), bytes.data(), bytes.size()) && ::FlushFileBuffers(file.get());
    file.close();
    if (!ok) ::DeleteFileW(target.c_str());
    return ok;
}

// The size is checked before memory is taken for it; a file of exactly limit bytes is still
// accepted.
std::optional<std::string> readSmallFile(std::u16string_view path, std::size_t limit) {
    Handle file(openExisting(wide(path)));
    LARGE_INTEGER size = {};
    if (!file.valid() || !isRegularFile(file.get()) || !::GetFileSizeEx(file.get(), &size) ||
        static_cast<std::uint64_t>(size.QuadPart) > limit)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        // Reaching the end early means the file is shorter than its size said, and a partial text
        // is not returned.
        if (!::ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr) ||
            read == 0)
            return std::nullopt;
        done += read;
    }
    return bytes;
}

// Puts source in target's place. On false the old target is still there or has been moved back, if
// that move succeeds. A keepOldAt name must be free: if it is taken, the first rename fails and
// nothing has changed.
bool replaceFolder(std::u16string_view source, std::u16string_view target, std::u16string_view keepOldAt) {
    // Windows renames a folder only onto a free name: the old one steps
    // aside first, for the moment between the two renames.
    const std::wstring from = wide(source), to = wide(target), keep = wide(keepOldAt);
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    // With nothing found at the target, a single rename is enough.
    if (attributes == INVALID_FILE_ATTRIBUTES) return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!isPlainFolder(to)) return false;
    const std::wstring aside = keep.empty() ? to + L".old-" + std::to_wstring(::GetCurrentProcessId()) : keep;
    // Clears what an earlier run with the same process number may have left under this name, which
    // would block the rename. A name given by the caller is not cleared.
    if (keep.empty()) removeFolderTree(aside);
    if (!::MoveFileExW(to.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        ::MoveFileExW(aside.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
        return false;
    }
    // The old folder goes only after the new one is in place.
    if (keep.empty()) removeFolderTree(aside);
    return true;
}

// Unlike regularFilesIn, this lists folders and links too, leaving out only the "." and ".."
// entries.
std::optional<std::vector<std::u16string>> entryNamesIn(std::u16string_view folder) {
    const std::wstring base = wide(folder);
    if (!isPlainFolder(base)) return std::nullopt;
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((base + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? std::optional(names) : std::nullopt;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(fromWide(found.cFileName, name.size()));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

std::uint32_t currentProcessNumber() {
    return ::GetCurrentProcessId();
}
