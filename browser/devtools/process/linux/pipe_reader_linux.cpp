/*
 * Drains a non-blocking descriptor and passes the bytes on. The loop's watch calls the handler,
 * which gathers them through readPipe into a fresh buffer and makes one receiver call with the
 * bytes and the open flag.
 */
#include "browser/devtools/process/linux/pipe_reader_linux.h"

#include <cerrno>
#include <unistd.h>

#include "browser/devtools/process/loop_access.h"

namespace devtools {

bool readPipe(int fd, std::vector<unsigned char>& into) {
    if (fd < 0) return false;
    unsigned char chunk[256 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            into.insert(into.end(), chunk, chunk + n);
            // A short read means the pipe is empty for now, so a further read is saved; an end of
            // stream behind it shows on the next call.
            if (static_cast<std::size_t>(n) < sizeof chunk) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        return false;
    }
}

void LinuxPipeReader::start(Receiver receiver) {
    receiver_ = std::move(receiver);
    watching_ = true;
    loop::watchReadable(fd_, [this] {
        std::vector<unsigned char> bytes;
        const bool open = readPipe(fd_, bytes);
        // The receiver may stop this reader, or end its owner: nothing of
        // this object is touched after the call.
        Receiver receiver = receiver_;
        receiver(bytes.data(), bytes.size(), open);
    });
}

// Safe to repeat: the destructor calls it too, so the handler's captured this does not outlive the
// reader.
void LinuxPipeReader::stop() {
    if (!watching_) return;
    watching_ = false;
    loop::unwatch(fd_);
}

}  // namespace devtools
