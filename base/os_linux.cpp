// Linux side of the OS layer: POSIX calls, paths as UTF-8.
#include "base/os.h"
#include "base/text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Implements file, clock and process calls over POSIX. Path arguments arrive as UTF-16 and pass
// through this helper to become UTF-8 for the system; paths handed back make the reverse trip.
// Failures come back as empty text, false or an invalid OutputFile, or are dropped, as in
// createFolder and removeTree. The argument list is the one piece of state kept between calls:
// setCommandLineArguments must fill it before commandLineArguments has anything to return.
std::string native(std::u16string_view path) { return toUtf8(path); }

std::vector<std::u16string>& savedArguments() {
    static std::vector<std::u16string> arguments;
    return arguments;
}

} // namespace

// The entry function hands its argv over before anything else runs.
void setCommandLineArguments(int argc, char** argv) {
    auto& saved = savedArguments();
    saved.clear();
    // A null entry is stored as empty text, so later arguments keep their positions.
    for (int i = 0; i < argc; ++i) saved.push_back(fromUtf8(argv[i] ? argv[i] : ""));
}

std::optional<std::vector<std::u16string>> commandLineArguments() {
    if (savedArguments().empty()) return std::nullopt;
    return savedArguments();
}

std::u16string temporaryFolder() {
    // The user's own folder, never a bare shared /tmp path that another user
    // could create or link first.
    std::string folder;
    // A variable that is set but empty counts as unset, so the next one is tried.
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) {
        folder = tmp;
    } else if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) {
        folder = cache;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folder = std::string(home) + "/.cache";
    } else {
        return {};
    }
    ::mkdir(folder.c_str(), 0700);
    // Each branch that gets here left folder non-empty, which back() requires.
    if (folder.back() != '/') folder.push_back('/');
    return fromUtf8(folder);
}

std::u16string executablePath() {
    char buffer[PATH_MAX];
    // readlink adds no terminator, so the text's length must come from n.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return fromUtf8(std::string_view(buffer, static_cast<std::size_t>(n)));
}

std::u16string absolutePath(std::u16string_view path) {
    if (path.empty()) return {};
    std::error_code error;
    const auto absolute = std::filesystem::absolute(std::filesystem::path(native(path)), error);
    if (error) return {};
    std::string text = absolute.lexically_normal().string();
    // Normalizing keeps a trailing slash: "/a/b/../c/" becomes "/a/c/", then "/a/c" here. The size
    // check keeps the root "/" whole.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return fromUtf8(text);
}

bool pathExists(std::u16string_view path) {
    struct stat info {};
    // stat follows links, so a dangling link counts as absent.
    return !path.empty() && ::stat(native(path).c_str(), &info) == 0;
}

bool isFolder(std::u16string_view path) {
    struct stat info {};
    return !path.empty() && ::stat(native(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void createFolder(std::u16string_view path) {
    ::mkdir(native(path).c_str(), 0755);
}

void removeTree(std::u16string_view path) {
    // remove_all deletes symbolic links themselves, never what they point to.
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(native(path)), error);
}

LocalTime localTime() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts {};
    ::localtime_r(&now.tv_sec, &parts);
    LocalTime t;
    t.year = static_cast<unsigned>(parts.tm_year + 1900);
    t.month = static_cast<unsigned>(parts.tm_mon + 1);
    t.day = static_cast<unsigned>(parts.tm_mday);
    t.hour = static_cast<unsigned>(parts.tm_hour);
    t.minute = static_cast<unsigned>(parts.tm_min);
    t.second = static_cast<unsigned>(parts.tm_sec);
    t.millisecond = static_cast<unsigned>(now.tv_nsec / 1000000);
    return t;
}

std::uint64_t tickCount64() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying; 12 s and 345678901 ns give 12345.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec / 1000000);
}

void sleepMilliseconds(unsigned milliseconds) {
    // nanosleep rejects a nanosecond part of a full second or more, hence the split: 1500 becomes
    // 1 s and 500000000 ns.
    timespec wait {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted call leaves the remaining time in wait, so the loop resumes the sleep instead
    // of restarting it.
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

OutputFile OutputFile::createOrReplace(std::u16string_view path) {
    const int fd = ::open(native(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed open gives -1, which equals kInvalid, so the result tests as not valid().
    return OutputFile(fd);
}

OutputFile OutputFile::createNew(std::u16string_view path) {
    const int fd = ::open(native(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return OutputFile(fd);
}

// The source gives up its descriptor, so just one object closes it.
OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kInvalid; }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    // Without this check a self-move would close the file and lose its handle.
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = kInvalid;
    }
    return *this;
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::write(const void* bytes, std::size_t count) const {
    if (!valid()) return false;
    // A partial write also returns false, though some bytes may already be in the file.
    return ::write(static_cast<int>(handle_), bytes, count) == static_cast<ssize_t>(count);
}

void OutputFile::close() {
    if (valid()) ::close(static_cast<int>(handle_));
    // Makes a repeated close, or the destructor after one, do nothing; the system may have reused
    // the number by then.
    handle_ = kInvalid;
}
