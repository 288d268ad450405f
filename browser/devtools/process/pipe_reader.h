// The reading end of the DevTools pipe: what the browser writes reaches the
// core on the main thread, chunk by chunk as it arrives (the connection
// frames the messages). Linux: a watch of the read descriptor in the loop.
#pragma once

#include <cstddef>
#include <functional>

namespace devtools {

class PipeReader {
public:
    // Called on the main thread with the bytes read (possibly none); open is
    // false once the pipe has ended. Nothing is read after the call that
    // says it ended, nor after stop().
    using Receiver = std::function<void(const unsigned char* bytes, std::size_t size, bool open)>;

    virtual ~PipeReader() = default;
    virtual void start(Receiver receiver) = 0;
    virtual void stop() = 0;
};

}  // namespace devtools
