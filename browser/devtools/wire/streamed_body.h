// A message body that is not held whole: the connection writes a message's
// head, then the body as the pipe takes it, then its tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace devtools {

// A body read as the pipe takes it: read fills up to `count` bytes and says
// how many it gave (0 at the end).
struct StreamedBody {
    std::uint64_t size = 0;
    std::function<std::size_t(unsigned char* into, std::size_t count)> read;
};

// The whole body at once (for carriers that take a message whole).
inline std::vector<unsigned char> readWholeBody(StreamedBody& body) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(body.size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t n = body.read(bytes.data() + got, bytes.size() - got);
        if (n == 0) break;
        got += n;
    }
    return bytes;
}

}  // namespace devtools
