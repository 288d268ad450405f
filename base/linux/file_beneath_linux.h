// Linux details of the confined open, for the tests and the fuzzer.
#pragma once

#include <string>

#include "base/byte_stream.h"

enum class BeneathMethod {
    automatic,      // openat2 with RESOLVE_BENEATH, the component walk where the kernel lacks it
    componentWalk,  // the walk alone: each component opened with O_NOFOLLOW, links resolved by hand
};

// A descriptor (O_RDONLY | O_CLOEXEC, blocking) on the regular file that
// relative names beneath root, or -1. A link with an absolute target, or one
// whose resolution passes outside root at any step, is refused.
int openRegularFileBeneath(const std::string& root, const std::string& relative,
                           BeneathMethod method = BeneathMethod::automatic);

// A stream that owns the descriptor of a regular file.
StreamRef adoptFileDescriptor(int fd);
