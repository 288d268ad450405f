// The part of a body a request asks for with its Range header ("bytes=a-b",
// "bytes=a-", "bytes=-n"; one range only), cut to a slice the pipe carries
// in one message. Media elements ask this way, so long tracks and videos are
// answered piece by piece instead of being read whole.
#pragma once

#include <cstdint>
#include <string_view>

namespace devtools {

// The most one partial answer carries; the browser asks again for the rest.
// The browser copies each answer a few times into fresh memory, so its cost
// grows with the bytes, plus a fixed cost per answer: 16 MB reads a big file
// about a tenth faster than 8 MB; from 32 MB on it is no faster and the
// loop's longest stall grows (bench/browser_big_file_bench).
inline constexpr std::uint64_t kMaxRangeSliceBytes = 16u << 20;

struct ByteRange {
    enum class Kind {
        Whole,          // no usable Range header: the whole body, status 200
        Part,           // bytes first..last (inclusive), status 206
        Unsatisfiable,  // starts past the end: status 416
    };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// header: the Range header's value (empty when the request has none); size:
// the body's size in bytes. A header this cannot read means the whole body,
// as HTTP lets a server ignore a Range it does not understand.
ByteRange rangeFor(std::string_view header, std::uint64_t size);

}  // namespace devtools
