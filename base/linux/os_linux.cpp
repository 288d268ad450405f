// Linux side of the OS layer: POSIX calls, paths as UTF-8.
#include "base/os.h"
#include "base/format.h"
#include "base/text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::string native(std::u16string_view path) {
    return toUtf8(path);
}

std::vector<std::u16string>& savedArguments() {
    static std::vector<std::u16string> arguments;
    return arguments;
}

}  // namespace

// The entry function hands its argv over before anything else runs.
void setCommandLineArguments(int argc, char** argv) {
    auto& saved = savedArguments();
    saved.clear();
    for (int i = 0; i < argc; ++i) saved.push_back(fromUtf8(argv[i] ? argv[i] : ""));
}

std::optional<std::vector<std::u16string>> commandLineArguments() {
    if (savedArguments().empty()) return std::nullopt;
    return savedArguments();
}

namespace {

bool ownedByUs(const struct stat& info) {
    return info.st_uid == ::geteuid();
}
bool othersMayWrite(const struct stat& info) {
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Checks what is at a path without following a link, through a descriptor
// opened on the entry itself, so nothing can change between look and fix.
FolderState lookAtFolder(const std::string& path, unsigned mode) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) return FolderState::Missing;
    if (S_ISLNK(entry.st_mode)) return FolderState::Link;
    if (!S_ISDIR(entry.st_mode)) return FolderState::NotAFolder;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? FolderState::Link : FolderState::Missing;
    struct stat info {};
    FolderState state = FolderState::Own;
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode))
        state = FolderState::NotAFolder;
    else if (!ownedByUs(info))
        state = FolderState::Foreign;
    else if (othersMayWrite(info) && ::fchmod(fd, mode) != 0)
        state = FolderState::Foreign;
    ::close(fd);
    return state;
}

// A folder that may hold our private subfolder: ours or root's, and when
// others may write it, sticky (nobody can rename or remove what is ours).
bool soundParent(const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) return false;
    if (!ownedByUs(info) && info.st_uid != 0) return false;
    return !othersMayWrite(info) || (info.st_mode & S_ISVTX);
}

std::string withSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

// The private folder inside a sound parent: quillora-<uid>, or a fresh one
// of mkdtemp's when that name is taken by something we must not use.
std::string privateSubfolder(const std::string& parent, std::u16string* note) {
    const std::string name = "quillora-" + std::to_string(::geteuid());
    const std::string wanted = withSeparator(parent) + name;
    ::mkdir(wanted.c_str(), 0700);
    const FolderState state = lookAtFolder(wanted, 0700);
    if (state == FolderState::Own) return wanted;
    std::string pattern = wanted + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    if (note)
        *note = fromUtf8(wanted) + u" is " + folderStateText(state) + u", not used; the temporary folder is " +
                fromUtf8(pattern);
    return pattern;
}

// Why a folder cannot hold the browser's data and the logs, or empty when it
// can: it must take new files, and have room for a fresh browser profile.
std::u16string unusableBecause(const std::string& folder) {
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno == EROFS ? u"read-only" : u"not writable";
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0) return {};
    const std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    if (free < kMinTemporaryFreeBytes)
        return formatBounded(64, u"full (%.1f MB free)", static_cast<double>(free) / 1048576.0);
    if (space.f_files != 0 && space.f_favail < kMinTemporaryFreeFiles) return u"full (no room for more files)";
    return {};
}

// The private subfolder temporaryFolder() chose, if it chose one (the
// report's worker asks too, hence the lock).
struct PrivateTemporaryFolder {
    std::mutex lock;
    std::string folder;
};
PrivateTemporaryFolder& privateTemporaryFolder() {
    static PrivateTemporaryFolder chosen;
    return chosen;
}
void rememberPrivateTemporaryFolder(const std::string& folder) {
    const std::lock_guard<std::mutex> hold(privateTemporaryFolder().lock);
    privateTemporaryFolder().folder = folder;
}

std::string& lastTemporaryFolder() {
    static std::string folder = "/tmp";
    return folder;
}

struct Candidate {
    const char16_t* name;  // what the user set, for the log
    std::string folder;
};

}  // namespace

std::u16string temporaryFolder(std::u16string* note) {
    // The user's choice first; the later ones stand in for whatever makes it
    // unusable (missing, a file, another user's, read-only, full), each
    // checked the same way, so the browser never runs without a private
    // data folder while one of them can hold it.
    std::vector<Candidate> candidates;
    const auto fromEnvironment = [&](const char* variable, const char16_t* name, const char* below = "") {
        if (const char* value = std::getenv(variable); value && *value)
            candidates.push_back({name, std::string(value) + below});
    };
    fromEnvironment("TMPDIR", u"$TMPDIR");
    fromEnvironment("XDG_RUNTIME_DIR", u"$XDG_RUNTIME_DIR");
    fromEnvironment("XDG_CACHE_HOME", u"$XDG_CACHE_HOME");
    fromEnvironment("HOME", u"~/.cache", "/.cache");
    candidates.push_back({u"/tmp", lastTemporaryFolder()});

    std::u16string skipped;
    const auto skip = [&](const Candidate& candidate, std::u16string_view reason) {
        if (!skipped.empty()) skipped += u"; ";
        skipped += candidate.name;
        if (fromUtf8(candidate.folder) != candidate.name) skipped += u" " + fromUtf8(candidate.folder);
        skipped += u" is ";
        skipped += reason;
        skipped += u", not used";
    };
    const auto chosen = [&](const std::string& folder, const std::u16string& subfolderNote) {
        if (note) {
            if (!subfolderNote.empty())
                *note = skipped.empty() ? subfolderNote : skipped + u"; " + subfolderNote;
            else if (!skipped.empty())
                *note = skipped + u"; the temporary folder is " + fromUtf8(folder);
        }
        return fromUtf8(withSeparator(folder));
    };
    for (const Candidate& candidate : candidates) {
        const std::string& folder = candidate.folder;
        ::mkdir(folder.c_str(), 0700);
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) {
            skip(candidate, u"missing and cannot be made");
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            skip(candidate, u"not a folder");
            continue;
        }
        const bool own = ownedByUs(info) && !othersMayWrite(info);
        if (!own && !soundParent(info)) {
            skip(candidate, u"shared and another user's");
            continue;
        }
        if (const std::u16string reason = unusableBecause(folder); !reason.empty()) {
            skip(candidate, reason);
            continue;
        }
        if (own) {
            rememberPrivateTemporaryFolder({});
            return chosen(folder, {});
        }
        std::u16string subfolderNote;
        const std::string subfolder = privateSubfolder(folder, &subfolderNote);
        if (subfolder.empty()) {
            skip(candidate, u"shared and has no room for a private folder of ours");
            continue;
        }
        rememberPrivateTemporaryFolder(subfolder);
        return chosen(subfolder, subfolderNote);
    }
    if (note) *note = skipped;
    return {};
}

void removePrivateTemporaryFolderIfEmpty() {
    // rmdir takes only an empty folder: another copy's files keep it.
    const std::lock_guard<std::mutex> hold(privateTemporaryFolder().lock);
    if (!privateTemporaryFolder().folder.empty()) ::rmdir(privateTemporaryFolder().folder.c_str());
}

std::u16string folderUnusableBecause(std::u16string_view folder) {
    const std::string text = native(folder);
    struct stat info {};
    if (text.empty() || ::lstat(text.c_str(), &info) != 0) return u"missing";
    if (!S_ISDIR(info.st_mode)) return u"not a folder";
    return unusableBecause(text);
}

void setLastTemporaryFolderForTesting(std::string folder) {
    lastTemporaryFolder() = folder.empty() ? "/tmp" : std::move(folder);
}

std::u16string executablePath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return fromUtf8(std::string_view(buffer, static_cast<std::size_t>(n)));
}

bool programFolderIsUsersOwn(std::u16string_view folder) {
    const std::string text = native(folder);
    struct stat info {};
    if (text.empty() || ::stat(text.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !ownedByUs(info)) return false;
    if (::geteuid() != 0) return true;
    // Root owns every system folder: the installed program's place is not its own.
    char* real = ::realpath(text.c_str(), nullptr);
    if (!real) return false;
    const std::string resolved = real;
    std::free(real);
    static constexpr const char* kSystemFolders[] = {"/usr",    "/opt",  "/bin", "/sbin", "/lib",  "/lib32", "/lib64",
                                                     "/libx32", "/snap", "/etc", "/var",  "/boot", "/nix",   "/app"};
    if (resolved == "/") return false;
    for (const char* system : kSystemFolders) {
        const std::string prefix = system;
        if (resolved == prefix || resolved.rfind(prefix + "/", 0) == 0) return false;
    }
    return true;
}

std::u16string absolutePath(std::u16string_view path) {
    if (path.empty()) return {};
    std::error_code error;
    const auto absolute = std::filesystem::absolute(std::filesystem::path(native(path)), error);
    if (error) return {};
    std::string text = absolute.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return fromUtf8(text);
}

bool pathExists(std::u16string_view path) {
    struct stat info {};
    return !path.empty() && ::stat(native(path).c_str(), &info) == 0;
}

bool isFolder(std::u16string_view path) {
    struct stat info {};
    return !path.empty() && ::stat(native(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(std::u16string_view path) {
    struct stat info {};
    return !path.empty() && ::stat(native(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void createFolder(std::u16string_view path) {
    ::mkdir(native(path).c_str(), 0755);
}

void removeTree(std::u16string_view path) {
    // remove_all deletes symbolic links themselves, never what they point to.
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(native(path)), error);
}

bool entryExists(std::u16string_view path) {
    struct stat info {};
    return !path.empty() && ::lstat(native(path).c_str(), &info) == 0;
}

FolderState makeOwnFolder(std::u16string_view path, unsigned mode) {
    const std::string text = native(path);
    if (text.empty()) return FolderState::Missing;
    ::mkdir(text.c_str(), static_cast<mode_t>(mode));
    return lookAtFolder(text, mode);
}

FileLock FileLock::tryTake(std::u16string_view path) {
    const int fd = ::open(native(path).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !ownedByUs(info) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return {};
    }
    return FileLock(fd, std::u16string(path));
}

void FileLock::removeFileAndRelease() {
    if (held()) ::unlink(native(path_).c_str());
    release();
}

void FileLock::release() {
    // Closing the only descriptor of the open file lets go of the lock.
    if (held()) ::close(static_cast<int>(handle_));
    handle_ = kInvalid;
}

LocalTime localTime() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts {};
    ::localtime_r(&now.tv_sec, &parts);
    LocalTime t;
    t.year = static_cast<unsigned>(parts.tm_year + 1900);
    t.month = static_cast<unsigned>(parts.tm_mon + 1);
    t.day = static_cast<unsigned>(parts.tm_mday);
    t.hour = static_cast<unsigned>(parts.tm_hour);
    t.minute = static_cast<unsigned>(parts.tm_min);
    t.second = static_cast<unsigned>(parts.tm_sec);
    t.millisecond = static_cast<unsigned>(now.tv_nsec / 1000000);
    return t;
}

std::uint64_t tickCount64() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec / 1000000);
}

void sleepMilliseconds(unsigned milliseconds) {
    timespec wait {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {}
}

OutputFile OutputFile::createOrReplace(std::u16string_view path) {
    const int fd = ::open(native(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return OutputFile(fd);
}

OutputFile OutputFile::createNew(std::u16string_view path) {
    const int fd = ::open(native(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return OutputFile(fd);
}

// Nothing locks a file against writers here: the two are one.
OutputFile OutputFile::createNewReadable(std::u16string_view path) {
    return createNew(path);
}

bool OutputFile::write(const void* bytes, std::size_t count) const {
    if (!valid()) return false;
    return ::write(static_cast<int>(handle_), bytes, count) == static_cast<ssize_t>(count);
}

void OutputFile::close() {
    if (valid()) ::close(static_cast<int>(handle_));
    handle_ = kInvalid;
}
