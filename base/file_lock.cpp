// The parts of the lock on a file that are the same on every platform; taking
// and letting go are in the OS layer's platform files.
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
