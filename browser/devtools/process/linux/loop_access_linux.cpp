// The descriptor watches of the DevTools layer on the Linux main loop.
#include "browser/devtools/process/loop_access.h"

#include "base/main_loop.h"

namespace devtools::loop {

void watchReadable(int fd, std::function<void()> handler) {
    watchDescriptor(fd, [handler = std::move(handler)](short) { handler(); });
}

void watchWritable(int fd, std::function<void()> handler) {
    ::watchWritable(fd, [handler = std::move(handler)](short) { handler(); });
}

void unwatch(int fd) {
    unwatchDescriptor(fd);
}

}  // namespace devtools::loop
