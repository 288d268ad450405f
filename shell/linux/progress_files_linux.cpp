// Linux side of the progress files: POSIX calls, paths as UTF-8, files and
// folders 0600 / 0700, opened with O_NOFOLLOW.
#include "shell/progress_files.h"
#include "base/text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Callers pass the result's c_str() straight into a system call; the temporary string lives until
// that call returns.
std::string native(std::u16string_view path) {
    return toUtf8(path);
}

// Sole owner of one descriptor, closed on every return path. A negative value stands for a failed
// open and is never closed. Copying is deleted because two owners would close the same number
// twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now; false when the close reported a failure.
    bool close() {
        const int fd = fd_;
        // Cleared before closing, so the destructor does not close the number again, even after a
        // reported failure; by then it may belong to another file.
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// write() may take fewer bytes than asked, so the rest is offered again: of 65536 bytes with 40000
// taken, the next round writes 25536. An interrupted call is repeated; a zero count succeeds
// without writing.
bool writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// O_EXCL makes the open fail when the name exists, even as a link. Callers therefore unlink a
// target only after this has succeeded, and never delete a file they did not create.
int createExclusive(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Makes the folder's entry itself durable (new names, renames).
void syncFolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives the current folder.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The folder's listing, opened without following a link; null when it
// cannot be read.
DIR* openListing(std::u16string_view folder) {
    const int fd = ::open(native(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* listing = ::fdopendir(fd);
    // On success the listing owns the descriptor and closedir() closes it; only a failed
    // fdopendir() leaves it to be closed here.
    if (!listing) ::close(fd);
    return listing;
}

}  // namespace

std::u16string userProgressFolder() {
    std::string base;
    // A relative value is ignored and HOME is tried, so the folder never depends on the current
    // directory.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return fromUtf8(base + "/quillora");
}

bool createPrivateFolder(std::u16string_view path) {
    const std::string folder = native(path);
    if (folder.empty()) return false;
    // Parents first, each new one owner-only too.
    for (std::size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
        ::mkdir(folder.substr(0, at).c_str(), 0700);
    // An existing entry is no failure yet: the open and the checks below decide whether it is
    // usable.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // The folder itself is opened without following a link, then checked and
    // tightened through that very descriptor.
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    // A folder found with 0755 has 055 set for others and becomes 0700; one already at 0700 is not
    // touched.
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), info.st_mode & 0700) != 0) return false;
    return true;
}

std::optional<std::vector<FileEntry>> regularFilesIn(std::u16string_view folder) {
    DIR* listing = openListing(folder);
    if (!listing) return std::nullopt;
    const int fd = ::dirfd(listing);
    std::vector<FileEntry> files;
    while (const dirent* entry = ::readdir(listing)) {
        struct stat info {};
        // Looked up relative to the open folder, so the names belong to the folder that was listed
        // even if its path changes meanwhile. "." and ".." drop out as directories.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        files.push_back({fromUtf8(entry->d_name), static_cast<std::uint64_t>(info.st_size)});
    }
    ::closedir(listing);
    return files;
}

std::optional<std::uint64_t> copyToNewFile(std::u16string_view from, std::u16string_view to) {
    Descriptor source(::open(native(from).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!source.valid() || ::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const std::string target = native(to);
    Descriptor copy(createExclusive(target));
    if (!copy.valid()) return std::nullopt;
    // Counts the bytes really written, not the size seen at the start; restoreStore compares it
    // with the listed size.
    std::uint64_t total = 0;
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        // Zero is the end of the file and leaves ok as it is; a read error has cleared it just
        // above.
        if (n <= 0) break;
        if (!writeAll(copy.get(), buffer, static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
        total += static_cast<std::uint64_t>(n);
    }
    ok = ok && ::fsync(copy.get()) == 0;
    // close() stands first so that it runs even after an earlier failure, and a late write error
    // it reports still fails the copy.
    ok = copy.close() && ok;
    if (!ok) {
        ::unlink(target.c_str());
        return std::nullopt;
    }
    return total;
}

bool writeNewFile(std::u16string_view path, std::string_view bytes) {
    const std::string target = native(path);
    Descriptor file(createExclusive(target));
    if (!file.valid()) return false;
    bool ok = writeAll(file.get(), bytes.data(), bytes.size()) && ::fsync(file.get()) == 0;
    ok = file.close() && ok;
    if (!ok) ::unlink(target.c_str());
    return ok;
}

// An empty file gives an empty string, which differs from nothing; a file of exactly the limit is
// accepted.
std::optional<std::string> readSmallFile(std::u16string_view path, std::size_t limit) {
    Descriptor file(::open(native(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > limit)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Checked again while reading, because the file may have grown since fstat().
        if (bytes.size() > limit) return std::nullopt;
    }
    return bytes;
}

bool replaceFolder(std::u16string_view source, std::u16string_view target, std::u16string_view keepOldAt) {
    const std::string from = native(source), to = native(target), keep = native(keepOldAt);
    // The added "/." makes the source folder itself the one synced, so its entries are on disk
    // before it takes the target's name.
    syncFolderOf(from + "/.");
    std::error_code ignored;
    // Swapping the two names in one step leaves either folder whole at the
    // target at every moment; the old one then sits at the source's name.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        syncFolderOf(to);
        if (keep.empty() || ::rename(from.c_str(), keep.c_str()) != 0)
            std::filesystem::remove_all(std::filesystem::path(from), ignored);
        else
            syncFolderOf(keep);
        return true;
    }
    // Nothing at the target yet (or a file system without the swap).
    struct stat info {};
    // lstat() sees a link as a link, so one at the target is refused below rather than followed.
    if (::lstat(to.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) return false;
        // Without a place to keep it, the old folder steps aside under a name of this process,
        // such as "localStorage.old-4711".
        const std::string aside = keep.empty() ? to + ".old-" + std::to_string(::getpid()) : keep;
        // A leftover under that name would make the rename fail, as a folder cannot replace one
        // that is not empty.
        if (keep.empty()) std::filesystem::remove_all(std::filesystem::path(aside), ignored);
        if (::rename(to.c_str(), aside.c_str()) != 0) return false;
        // If the new folder cannot take the name, the old one is moved back.
        if (::rename(from.c_str(), to.c_str()) != 0) {
            ::rename(aside.c_str(), to.c_str());
            return false;
        }
        syncFolderOf(to);
        // The old folder is removed only after the new one stands at the target and that rename
        // has been synced.
        if (keep.empty()) std::filesystem::remove_all(std::filesystem::path(aside), ignored);
        return true;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    syncFolderOf(to);
    return true;
}

// Unlike regularFilesIn, this keeps subfolders and links: progress_store.cpp looks for staging
// folders and kept stores by name. The order is whatever readdir() gives.
std::optional<std::vector<std::u16string>> entryNamesIn(std::u16string_view folder) {
    DIR* listing = openListing(folder);
    if (!listing) return std::nullopt;
    std::vector<std::u16string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.push_back(fromUtf8(name));
    }
    ::closedir(listing);
    return names;
}

// Unique only among running processes: a later one may get the same number, so saveStore clears a
// staging folder of that name before using it.
std::uint32_t currentProcessNumber() {
    return static_cast<std::uint32_t>(::getpid());
}
