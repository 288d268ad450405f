// The parts of the OS layer's file handles (a new output file, the lock on a
// file) that are the same on every platform; opening, writing, taking and
// letting go are in the platform files.
#include "base/os.h"

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = kInvalid;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = kInvalid;
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) {
    other.handle_ = kInvalid;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = kInvalid;
    }
    return *this;
}

OutputFile::~OutputFile() {
    close();
}
