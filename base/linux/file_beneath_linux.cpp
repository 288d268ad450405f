// Linux: the confined open. The kernel's openat2 with RESOLVE_BENEATH does the
// whole job; where it is missing (kernels before 5.6, or a seccomp filter
// that hides it) the path is walked one component at a time from a
// descriptor of the root, each opened with O_NOFOLLOW and each link resolved
// by hand, so that no step can be redirected between the check and the open.
#include "base/linux/file_beneath_linux.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "base/file_beneath.h"
#include "base/text.h"

namespace {

constexpr int kUnsupported = -2;
// The kernel's own limit on links in one resolution.
constexpr int kMaxLinks = 40;
// Opening must never block or take a terminal, whatever the name turns out to be.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

long openat2Beneath(int rootFd, const char* relative, int flags) {
    open_how how {};
    how.flags = static_cast<unsigned long long>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, rootFd, relative, &how, sizeof how);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// First a path descriptor (opens nothing, so a device or FIFO is never
// touched), then the real open of the same file.
int kernelOpen(int rootFd, const std::string& relative) {
    const long pathFd = openat2Beneath(rootFd, relative.c_str(), O_PATH | O_CLOEXEC);
    if (pathFd < 0) return (errno == ENOSYS || errno == EPERM) ? kUnsupported : -1;
    const Descriptor path(static_cast<int>(pathFd));
    struct stat expected {};
    if (::fstat(path.get(), &expected) != 0 || !S_ISREG(expected.st_mode)) return -1;
    const long fd = openat2Beneath(rootFd, relative.c_str(), kReadFlags);
    if (fd < 0) return -1;
    Descriptor file(static_cast<int>(fd));
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0 || !sameFile(opened, expected)) return -1;
    return file.release();
}

std::deque<std::string> componentsOf(const std::string& path) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        const std::size_t stop = end == std::string::npos ? path.size() : end;
        if (stop > start) parts.emplace_back(path, start, stop - start);
        start = stop + 1;
    }
    // "name/" must be a folder, as the kernel wants it.
    if (!path.empty() && path.back() == '/') parts.emplace_back(".");
    return parts;
}

int walkOpen(int rootFd, const std::string& relative) {
    // The folders from the root down to the current one; ".." pops one.
    std::vector<Descriptor> folders;
    folders.emplace_back(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    if (folders.back().get() < 0) return -1;
    std::deque<std::string> pending = componentsOf(relative);
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            if (folders.size() == 1) return -1;
            folders.pop_back();
            continue;
        }
        const int folder = folders.back().get();
        Descriptor entry(::openat(folder, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (entry.get() < 0) return -1;
        struct stat info {};
        if (::fstat(entry.get(), &info) != 0) return -1;
        if (S_ISLNK(info.st_mode)) {
            char target[PATH_MAX];
            const ssize_t length = ::readlinkat(entry.get(), "", target, sizeof target);
            if (length <= 0 || length == static_cast<ssize_t>(sizeof target) || target[0] == '/' || ++links > kMaxLinks)
                return -1;
            std::deque<std::string> expanded = componentsOf(std::string(target, static_cast<std::size_t>(length)));
            pending.insert(pending.begin(), expanded.begin(), expanded.end());
            continue;
        }
        if (pending.empty()) {
            if (!S_ISREG(info.st_mode)) return -1;
            Descriptor file(::openat(folder, part.c_str(), kReadFlags | O_NOFOLLOW));
            struct stat opened {};
            if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !sameFile(opened, info)) return -1;
            return file.release();
        }
        if (!S_ISDIR(info.st_mode)) return -1;
        folders.push_back(std::move(entry));
    }
    return -1;  // the root itself, or nothing at all
}

}  // namespace

int openRegularFileBeneath(const std::string& root, const std::string& relative, BeneathMethod method) {
    const Descriptor rootFd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.get() < 0) return -1;
    // "a//b" and a leading "/" name the same file beneath the root as "a/b".
    const std::string inside = relative.substr(std::min(relative.find_first_not_of('/'), relative.size()));
    if (inside.empty()) return -1;
    int fd = kUnsupported;
    if (method == BeneathMethod::automatic) fd = kernelOpen(rootFd.get(), inside);
    if (fd == kUnsupported) fd = walkOpen(rootFd.get(), inside);
    if (fd < 0) return -1;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

StreamRef openFileBeneath(std::u16string_view root, std::u16string_view relative) {
    const int fd = openRegularFileBeneath(toUtf8(root), toUtf8(relative));
    return fd < 0 ? nullptr : adoptFileDescriptor(fd);
}
