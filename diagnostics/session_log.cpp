#include "diagnostics/session_log.h"
#include "diagnostics/crash_filter.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/launch_settings.h"
#include "base/os.h"
#include "base/text.h"

namespace {

struct SessionLogState {
    std::atomic<bool> active {false};
    std::mutex lock;
    OutputFile file;
    std::uint64_t startTick = 0;
    std::u16string filePath;
    std::u16string shaders;
    std::atomic<bool> entryCutNoted {false};
    // Bytes in the file, and whether an entry has been dropped at the bound
    // (under the lock).
    std::uint64_t written = 0;
    bool boundReached = false;
};

// Kept below the bound for the note and the end line.
constexpr std::uint64_t kLogEndRoomBytes = 64u << 10;

// Deliberately never destroyed: a report worker that outlives shutdown may
// still reach for the lock while static destructors run.
SessionLogState& state() {
    static SessionLogState* log = new SessionLogState;
    return *log;
}

// Sessions started within one second share a time stamp; each gets a file
// of its own, the later ones with a suffix (_2, _3, ...).
constexpr unsigned kMaxLogsPerSecond = 99;

// Creates the log file new: a name that is taken (by a file, a folder or a
// planted link) is never opened, the next suffix is tried instead.
OutputFile createLogFile(const std::u16string& folder, const std::u16string& stem, std::u16string& path) {
    for (unsigned n = 1; n <= kMaxLogsPerSecond; ++n) {
        const std::u16string name = n == 1 ? stem + u".log" : formatBounded(kMaxPathChars + 1, u"%s_%u.log", stem, n);
        path = folder + kPathSeparator + name;
        if (path.size() > kMaxPathChars) return {};
        OutputFile file = OutputFile::createNewReadable(path);
        if (file.valid() || !entryExists(path)) return file;
    }
    return {};
}

bool tryFolder(SessionLogState& log, const std::u16string& folder, const std::u16string& stem) {
    // A link or another user's folder in the place is not written through.
    if (makeOwnFolder(folder, 0755) != FolderState::Own) return false;
    std::u16string path;
    OutputFile file = createLogFile(folder, stem, path);
    if (!file.valid()) return false;
    log.file = std::move(file);
    log.filePath = path;
    const std::u16string shaders = folder + kPathSeparator + u"shaders";
    if (makeOwnFolder(shaders, 0755) == FolderState::Own) log.shaders = shaders;
    static const unsigned char byteOrderMark[] = {0xEF, 0xBB, 0xBF};
    log.file.write(byteOrderMark, sizeof byteOrderMark);
    log.written = sizeof byteOrderMark;
    return true;
}

}  // namespace

void openLog() {
    SessionLogState& log = state();
    {
        const std::lock_guard<std::mutex> hold(log.lock);
        log.filePath.clear();
        log.shaders.clear();
        log.entryCutNoted = false;
        log.written = 0;
        log.boundReached = false;
    }
    log.startTick = tickCount64();
    if (!launchSettings().loggingEnabled) return;

    const LocalTime now = localTime();
    const std::u16string stem = formatBounded(kMaxPathChars + 1, u"session_%04u-%02u-%02u_%02u-%02u-%02u", now.year,
                                              now.month, now.day, now.hour, now.minute, now.second);
    const std::u16string exe = executablePath();
    // An installed program's folder is not the user's own, even for root.
    bool opened = !exe.empty() && programFolderIsUsersOwn(parentPath(exe)) &&
                  tryFolder(log, parentPath(exe) + kPathSeparator + u"logs", stem);
    if (!opened) {
        std::u16string exeName = fileNameOf(exe);
        const std::u16string extension = extensionOf(exeName);
        exeName.resize(exeName.size() - extension.size());
        const std::u16string temporary = temporaryFolder();
        opened = !temporary.empty() && tryFolder(log, temporary + exeName + u"_logs", stem);
    }
    if (opened) {
        rememberCrashLogFile(log.file.nativeHandle(), log.startTick);
        log.active.store(true, std::memory_order_release);
    }
}

bool logActive() {
    return state().active.load(std::memory_order_acquire);
}

std::u16string logPrefix(unsigned hour, unsigned minute, unsigned second, unsigned millisecond, double elapsed) {
    return formatBounded(64, u"[%02u:%02u:%02u.%03u +%8.3fs] ", hour, minute, second, millisecond, elapsed);
}

namespace {

// One entry as the file holds it: the prefix, CR LF line ends, UTF-8.
std::string entryBytes(const SessionLogState& log, std::u16string_view masked) {
    const LocalTime now = localTime();
    const double elapsed = static_cast<double>(tickCount64() - log.startTick) / 1000.0;
    const std::u16string prefix = logPrefix(now.hour, now.minute, now.second, now.millisecond, elapsed);
    // Room for the worst case (every character an LF), filled through a
    // pointer and cut to size.
    std::u16string line(prefix.size() + 2 * masked.size() + 2, u'\0');
    char16_t* p = std::copy(prefix.begin(), prefix.end(), line.data());
    for (const char16_t c : masked) {
        if (c == u'\r') continue;
        if (c == u'\n') *p++ = u'\r';
        *p++ = c;
    }
    *p++ = u'\r';
    *p++ = u'\n';
    line.resize(static_cast<std::size_t>(p - line.data()));
    return toUtf8(line);
}

void writeEntry(SessionLogState& log, std::u16string_view masked, bool endLine) {
    const std::string bytes = entryBytes(log, masked);
    const std::lock_guard<std::mutex> hold(log.lock);
    if (!log.file.valid() || (log.boundReached && !endLine)) return;
    const std::uint64_t limit = endLine ? kMaxLogBytes : kMaxLogBytes - kLogEndRoomBytes;
    if (log.written + bytes.size() > limit) {
        if (endLine) return;
        log.boundReached = true;
        static_assert(kMaxLogBytes == 256u << 20, "the note names the bound");
        const std::string note =
            entryBytes(log, u"[SESSION] the log reached its bound of 256 MB: later entries are dropped");
        log.file.write(note.data(), note.size());
        log.written += note.size();
        return;
    }
    log.file.write(bytes.data(), bytes.size());
    log.written += bytes.size();
}

}  // namespace

void logLine(std::u16string_view message) {
    SessionLogState& log = state();
    if (!log.active.load(std::memory_order_acquire)) return;

    if (message.size() > kMaxLogEntryChars) {
        static_assert(kMaxLogEntryChars == 65536, "the note names the bound");
        if (!log.entryCutNoted.exchange(true))
            logLine(u"[SESSION] an entry longer than 65536 characters was cut; later ones are cut without this line");
        std::u16string masked = maskDocumentNames(message.substr(0, kMaxLogEntryChars));
        masked += u" ...(cut)";
        writeEntry(log, masked, false);
        return;
    }
    writeEntry(log, maskDocumentNames(message), false);
}

void logEndLine(std::u16string_view message) {
    SessionLogState& log = state();
    if (!log.active.load(std::memory_order_acquire)) return;
    writeEntry(log, maskDocumentNames(message.substr(0, kLogMessageChars)), true);
}

void closeLog() {
    SessionLogState& log = state();
    forgetCrashLogFile();
    const std::lock_guard<std::mutex> hold(log.lock);
    log.active.store(false, std::memory_order_release);
    log.file.close();
}

void retireLogLock() {
    // Nothing to free: see state().
}

std::u16string logFilePath() {
    return state().filePath;
}
std::u16string shaderFolder() {
    return state().shaders;
}
std::uint64_t sessionStartTick() {
    return state().startTick;
}

std::u16string sizeText(std::uint64_t bytes) {
    constexpr std::uint64_t gibibyte = 0x40000000;
    if (bytes < gibibyte) return formatBounded(64, u"%.0f MB", static_cast<double>(bytes) / 1048576.0);
    return formatBounded(64, u"%.1f GB", static_cast<double>(bytes) / 1073741824.0);
}
