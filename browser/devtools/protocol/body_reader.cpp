/*
 * Reads a range of a stream into memory in bounded steps, each its own task on the loop, so other
 * work can run in between. readBodySlice seeks and posts the first step; step posts itself again
 * until the range is complete or the stream runs short, then hands over the bytes.
 */
#include "browser/devtools/protocol/body_reader.h"

#include <memory>

#include "browser/devtools/process/loop_access.h"

namespace devtools {

namespace {

struct SliceRead {
    StreamRef stream;
    std::uint64_t wanted = 0;
    std::vector<unsigned char> bytes;
    std::function<void(std::vector<unsigned char>)> done;
};

void step(std::shared_ptr<SliceRead> read) {
    const std::size_t have = read->bytes.size();
    const std::uint64_t left = read->wanted - have;
    const std::size_t chunk = static_cast<std::size_t>(left < kBodyReadStepBytes ? left : kBodyReadStepBytes);
    read->bytes.resize(have + chunk);
    std::size_t got = 0;
    while (got < chunk) {
        const std::size_t n = read->stream->read(read->bytes.data() + have + got, chunk - got);
        if (n == 0) break;
        got += n;
    }
    read->bytes.resize(have + got);
    // A short chunk means the stream has ended, so done gets fewer bytes than wanted.
    if (got == chunk && read->bytes.size() < read->wanted) {
        loop::post([read] { step(read); });
        return;
    }
    read->stream.reset();
    read->done(std::move(read->bytes));
}

}  // namespace

void readBodySlice(StreamRef stream, std::uint64_t offset, std::uint64_t count,
                   std::function<void(std::vector<unsigned char>)> done) {
    auto read = std::make_shared<SliceRead>();
    read->wanted = count;
    read->done = std::move(done);
    // With count 0 the step never touches the stream, and done still runs, with no bytes.
    if (!stream || !stream->seek(offset)) count = 0;
    read->stream = std::move(stream);
    read->wanted = count;
    read->bytes.reserve(static_cast<std::size_t>(count));
    // Every read starts from the loop, also the first: the request's
    // handler returns at once, as the platform's does.
    loop::post([read] { step(read); });
}

}  // namespace devtools
