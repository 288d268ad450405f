/*
 * Serves byte streams from memory and drains any stream into a vector. Both stream classes share
 * one read and seek path over a pointer, a length and a position; they differ only in who keeps
 * the bytes alive, the caller or the stream itself.
 */
#include "base/byte_stream.h"

#include <cstring>

namespace {

class ViewStream : public ByteStream {
public:
    ViewStream(const unsigned char* bytes, std::size_t count) : bytes_(bytes), count_(count) {}
    std::size_t read(void* into, std::size_t count) override {
        const std::size_t left = count_ - position_;
        const std::size_t n = count < left ? count : left;
        if (n) std::memcpy(into, bytes_ + position_, n);
        position_ += n;
        return n;
    }
    bool seek(std::uint64_t position) override {
        // Clamping to the end keeps position_ at or below count_, so the subtraction in read
        // cannot wrap.
        position_ = position < count_ ? static_cast<std::size_t>(position) : count_;
        return true;
    }
    bool size(std::uint64_t& bytes) const override {
        bytes = count_;
        return true;
    }

protected:
    void reset(const unsigned char* bytes, std::size_t count) {
        bytes_ = bytes;
        count_ = count;
    }

private:
    const unsigned char* bytes_;
    std::size_t count_;
    std::size_t position_ = 0;
};

class OwningStream : public ViewStream {
public:
    explicit OwningStream(std::vector<unsigned char> bytes) : ViewStream(nullptr, 0), bytes_(std::move(bytes)) {
        // The base is constructed before bytes_, so it starts empty and gets the real pointer only
        // once the vector is in place.
        reset(bytes_.data(), bytes_.size());
    }

private:
    std::vector<unsigned char> bytes_;
};

}  // namespace

std::vector<unsigned char> readAll(ByteStream& stream) {
    std::vector<unsigned char> bytes;
    std::uint64_t total = 0;
    // The size only saves reallocations; the loop below reads until 0 whatever it says.
    if (stream.size(total) && total < (std::uint64_t(1) << 31)) bytes.reserve(static_cast<std::size_t>(total));
    unsigned char chunk[65536];
    for (std::size_t n; (n = stream.read(chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

StreamRef makeViewStream(const unsigned char* bytes, std::size_t count) {
    return std::make_shared<ViewStream>(bytes, count);
}

StreamRef makeMemoryStream(std::vector<unsigned char> bytes) {
    return std::make_shared<OwningStream>(std::move(bytes));
}
