// The DevTools pipe's reading end on Linux: a watch of the read descriptor
// in the main loop, reading whatever is there each time it is readable.
#pragma once

#include <vector>

#include "browser/devtools/process/pipe_reader.h"

namespace devtools {

// Reads what a non-blocking descriptor has; false at end of stream or on error.
bool readPipe(int fd, std::vector<unsigned char>& into);

class LinuxPipeReader : public PipeReader {
public:
    explicit LinuxPipeReader(int fd) : fd_(fd) {}
    ~LinuxPipeReader() override { stop(); }
    void start(Receiver receiver) override;
    void stop() override;

private:
    int fd_;
    bool watching_ = false;
    Receiver receiver_;
};

}  // namespace devtools
