/*
 * Implements the byte stream over a Linux file descriptor. The stream owns the descriptor and
 * closes it when the last reference goes, while the kernel's file offset serves as the position.
 */
#include "base/byte_stream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/linux/file_beneath_linux.h"
#include "base/text.h"

namespace {

class FileStream : public ByteStream {
public:
    explicit FileStream(int fd) : fd_(fd) {}
    ~FileStream() override { ::close(fd_); }
    std::size_t read(void* into, std::size_t count) override {
        for (;;) {
            // A signal can interrupt the call before any data arrives, so EINTR retries; other
            // errors return 0, which ends a caller's read loop.
            const ssize_t n = ::read(fd_, into, count);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return 0;
        }
    }
    bool seek(std::uint64_t position) override { return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0; }
    bool size(std::uint64_t& bytes) const override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return false;
        bytes = static_cast<std::uint64_t>(info.st_size);
        return true;
    }

private:
    int fd_;
};

}  // namespace

StreamRef openFileStream(std::u16string_view path) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO without a writer; it is cleared once
    // the file proves regular.
    const int fd = ::open(toUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat info {};
    // Only regular files: a FIFO or device named under the root must not block.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, 0);
    return std::make_shared<FileStream>(fd);
}

StreamRef adoptFileDescriptor(int fd) {
    // From here the stream closes fd, so the caller must not.
    return std::make_shared<FileStream>(fd);
}
