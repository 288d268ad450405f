// A reference-counted, readable stream of bytes with a position of its own:
// what the content server hands the browser and what the splash decodes.
// The maker hands it over with one reference; every consumer that keeps it
// holds its own (shared ownership).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Reads up to count bytes from the current position; 0 at the end.
    virtual std::size_t read(void* into, std::size_t count) = 0;
    // Moves the position; false when the platform refuses.
    virtual bool seek(std::uint64_t position) = 0;
    // The whole size in bytes; false when it cannot be read.
    virtual bool size(std::uint64_t& bytes) const = 0;
};

using StreamRef = std::shared_ptr<ByteStream>;

// Reads everything from the current position on.
std::vector<unsigned char> readAll(ByteStream& stream);

// A stream over bytes that outlive it (the program's own, read-only data).
StreamRef makeViewStream(const unsigned char* bytes, std::size_t count);
// A stream holding its own copy of the bytes.
StreamRef makeMemoryStream(std::vector<unsigned char> bytes);

// A read-only stream on an existing file (other writers denied where the
// platform can); none when it cannot be opened or names no regular file.
StreamRef openFileStream(std::u16string_view path);
