// Reads part of a response's stream in bounded steps, one per turn of the
// layer's loop, so that a big file never holds the loop for long; the bytes
// are handed on when all have been read (through the layer's loop access).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/byte_stream.h"

namespace devtools {

// What one step reads at most.
inline constexpr std::size_t kBodyReadStepBytes = 2u << 20;

// Reads count bytes from offset on (fewer when the stream ends first) and
// then calls done with them, from the loop.
void readBodySlice(StreamRef stream, std::uint64_t offset, std::uint64_t count,
                   std::function<void(std::vector<unsigned char> bytes)> done);

}  // namespace devtools
