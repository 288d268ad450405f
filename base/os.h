// The operating-system facts and file operations the portable code needs,
// one implementation per target (os_linux.cpp, os_win32.cpp). Paths are
// UTF-16 text; kPathSeparator joins their components.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
inline constexpr char16_t kPathSeparator = u'\\';
#else
inline constexpr char16_t kPathSeparator = u'/';
#endif

// Paths are built in buffers of 260 characters: at most 259 of text.
inline constexpr std::size_t kMaxPathChars = 259;

struct LocalTime {
    unsigned year = 0, month = 0, day = 0;
    unsigned hour = 0, minute = 0, second = 0, millisecond = 0;
};

#ifndef _WIN32
// The Linux entry function hands its argv over before anything else runs.
void setCommandLineArguments(int argc, char** argv);
#endif

// The process's arguments, element 0 being the program; nothing when the
// platform cannot split its command line.
std::optional<std::vector<std::u16string>> commandLineArguments();

// The current user's own temporary folder, ending with the separator; empty
// when none can be used. On Linux a shared or foreign folder is never used
// as it is: a private subfolder of it is. $TMPDIR comes first, then
// $XDG_RUNTIME_DIR, $XDG_CACHE_HOME, ~/.cache and /tmp, each taken only when
// it is (or can be made) a folder of ours or a sound shared one, takes new
// files and has room. When something was in the way, *note (if given) says
// what, for the log; with no folder at all it says why each was not used.
std::u16string temporaryFolder(std::u16string* note = nullptr);
// Removes the private subfolder that temporaryFolder() made in a shared
// folder when nothing is left in it (a copy still running keeps it).
void removePrivateTemporaryFolderIfEmpty();
// What keeps a folder from taking new files ("missing", "not a folder",
// "read-only", "not writable", "full (...)"); empty when nothing is seen to.
std::u16string folderUnusableBecause(std::u16string_view folder);
#ifndef _WIN32
// Tests put the chain's last place (/tmp) elsewhere; empty puts it back.
void setLastTemporaryFolderForTesting(std::string folder);
#endif
// The room a temporary folder needs: a fresh browser profile, the saved
// progress copied in, the logs.
inline constexpr std::uint64_t kMinTemporaryFreeBytes = 32u * 1024 * 1024;
inline constexpr std::uint64_t kMinTemporaryFreeFiles = 256;
// Full path of the running executable; empty on failure.
std::u16string executablePath();
// Whether the program's own folder may hold what the program writes (its
// logs): on Linux only a folder of the user running it, and for root none of
// the system's program folders (/usr, /opt, /bin, ...), where an installed
// program lives. Windows leaves it to the folder's access rights.
bool programFolderIsUsersOwn(std::u16string_view folder);
// Absolute form of a path against the current directory; empty on failure.
std::u16string absolutePath(std::u16string_view path);

bool pathExists(std::u16string_view path);
bool isFolder(std::u16string_view path);
// A regular file once links are followed: not a folder, pipe or device.
bool isRegularFile(std::u16string_view path);
// One folder level; the result is not interesting to callers.
void createFolder(std::u16string_view path);
// Removes a file or folder with everything inside, never following a
// symbolic link out of it.
void removeTree(std::u16string_view path);
// Whether anything stands at the path, a link (even a dangling one) included.
bool entryExists(std::u16string_view path);

// What stands at a path where the shell wants a folder of its own.
enum class FolderState {
    Own,         // a real folder of the current user that nobody else may write
    Missing,     // nothing, and it could not be created
    Link,        // a symbolic link or other reparse point: never followed
    NotAFolder,  // a file or a device
    Foreign,     // a folder of another user
};
// Creates one folder level (Linux: with the given mode) unless something is
// there, then looks at what is there without following a link. An own folder
// that others may write is narrowed to the mode.
FolderState makeOwnFolder(std::u16string_view path, unsigned mode);
const char16_t* folderStateText(FolderState state);

// An exclusive lock on a file, held until released or until the process
// ends (a process that dies lets go of it). Linux flock, Windows LockFileEx.
class FileLock {
public:
    // Creates the file when needed (never through a link) and takes the lock
    // without waiting: not held when another holder has it or the file is a
    // link or another user's.
    static FileLock tryTake(std::u16string_view path);

    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    bool held() const { return handle_ != kInvalid; }
    void release();
    // Removes the lock file, then lets go: whoever opens the name afterwards
    // makes a new file, and whoever opened the old one never gets its lock.
    void removeFileAndRelease();

private:
    static constexpr std::intptr_t kInvalid = -1;
    FileLock(std::intptr_t handle, std::u16string path) : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_ = kInvalid;
    std::u16string path_;
};

LocalTime localTime();
// Milliseconds of a monotonic clock.
std::uint64_t tickCount64();
inline std::uint32_t tickCount() {
    return static_cast<std::uint32_t>(tickCount64());
}
void sleepMilliseconds(unsigned milliseconds);

// The path text up to its last separator (no separator: empty), and the last
// component itself.
std::u16string parentPath(std::u16string_view path);
std::u16string fileNameOf(std::u16string_view path);
// The extension of a path's last component from its last dot, dot included;
// empty when the component has no dot.
std::u16string extensionOf(std::u16string_view path);

// A file opened for writing. Invalid when opening failed.
class OutputFile {
public:
    // Create or replace, others may read but not write while it is open.
    static OutputFile createOrReplace(std::u16string_view path);
    // Create only if nothing exists at the path (a link counts); exclusive
    // access.
    static OutputFile createNew(std::u16string_view path);
    // The same, letting others read while it is open.
    static OutputFile createNewReadable(std::u16string_view path);

    OutputFile() = default;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    bool valid() const { return handle_ != kInvalid; }
    // One write call of all bytes; true when all were written.
    bool write(const void* bytes, std::size_t count) const;
    void close();
    // The raw descriptor or handle, for writers that must not lock or allocate.
    std::intptr_t nativeHandle() const { return handle_; }

private:
    static constexpr std::intptr_t kInvalid = -1;
    explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = kInvalid;
};
