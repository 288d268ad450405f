/*
 * Stages where a test's session log opens, reads the file back as entries, and undoes the staging
 * afterwards. Setting up creates a randomly named folder and points the temporary folder at it;
 * opening the log then either keeps the executable folder's lock until teardown or blocks the logs
 * folder just while the log opens. Teardown resets the log, removes its file, drops the lock and
 * only then deletes the temporary folder. The log is read from disk anew at each request.
 */
#include "unit/support/log_fixture.h"

#include <chrono>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "diagnostics/session_log.h"
#include "base/os.h"
#include "base/text.h"
#include "tests/support/session_reset.h"

fs::path pathOf(const std::u16string& text) {
    return fs::path(text);
}

fs::path executableFolder() {
    return pathOf(executablePath()).parent_path();
}

ExecutableFolderLock::ExecutableFolderLock() : path_(executableFolder() / "logs.test-lock") {
    using namespace std::chrono;
    for (;;) {
        std::error_code error;
        // Creating a directory is atomic and returns true just for the process that made it, so
        // its existence serves as the lock.
        if (fs::create_directory(path_, error)) return;
        const auto written = fs::last_write_time(path_, error);
        // If the holder let go between the two calls, the time cannot be read and error is set, so
        // nothing is removed and the loop tries again.
        if (!error && fs::file_time_type::clock::now() - written > seconds(30)) fs::remove(path_, error);
        std::this_thread::sleep_for(milliseconds(5));
    }
}

ExecutableFolderLock::~ExecutableFolderLock() {
    std::error_code error;
    fs::remove(path_, error);
}

std::string readFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool isEntryPrefix(const std::string& text) {
    static const std::regex prefix(R"(\[([01]\d|2[0-3]):[0-5]\d:[0-5]\d\.\d{3} \+ {0,3}\d{1,4}\.\d{3}s\] )");
    // "[12:34:56.789 +   1.234s] " has 26 characters. The size check makes padding and whole
    // digits add up to four, which the pattern alone would not.
    return text.size() == 26 && std::regex_match(text, prefix);
}

ParsedLog parseLog(const std::string& bytes) {
    ParsedLog log;
    std::size_t at = 0;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        log.byteOrderMark = true;
        at = 3;
    }
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            log.endsWithCrLf = false;
            end = bytes.size();
        }
        const std::string line = bytes.substr(at, end - at);
        if (line.find_first_of("\r\n") != std::string::npos) log.onlyCrLf = false;
        if (line.size() >= 26 && isEntryPrefix(line.substr(0, 26))) {
            log.entries.push_back({line.substr(0, 26), line.substr(26)});
        } else if (!log.entries.empty()) {
            log.entries.back().text += "\n" + line;
        } else {
            // Text ahead of the first prefix becomes an entry with an empty prefix, so a test can
            // notice it.
            log.entries.push_back({"", line});
        }
        // For "a\r\nb" at goes 0, 3, 6: an unterminated last line puts it past the end, which
        // stops the loop.
        at = end + 2;
    }
    return log;
}

void TemporaryFolderTest::SetUp() {
    savedSettings_ = launchSettings();
    savedVariable_ = saveTemporaryFolderVariable();
    std::random_device random;
    // Read before the variable is redirected, so the new folder lies in the real temporary folder.
    const fs::path base = fs::temp_directory_path();
    do {
        temporary_ = base / ("quillora-test-" + std::to_string(random()));
    } while (fs::exists(temporary_));
    fs::create_directories(temporary_);
    pointTemporaryFolderAt(temporary_);
}

void TemporaryFolderTest::TearDown() {
    releaseDataFolderForTesting();
    launchSettings() = savedSettings_;
    restoreTemporaryFolderVariable(savedVariable_);
    std::error_code error;
    fs::remove_all(temporary_, error);
}

void LogTest::SetUp() {
    TemporaryFolderTest::SetUp();
    exeName_ = pathOf(executablePath()).stem().string();
}

void LogTest::TearDown() {
    // Asked for before the reset, so the removal below does not depend on what the log reports
    // afterwards.
    const fs::path file = pathOf(logFilePath());
    resetLogForTesting();
    std::error_code error;
    if (heldLock_) {
        // A logs folder that was there before the test loses only this test's file.
        if (createdLogsFolder_)
            fs::remove_all(executableFolder() / "logs", error);
        else if (!file.empty())
            fs::remove(file, error);
    }
    heldLock_.reset();
    TemporaryFolderTest::TearDown();
}

void LogTest::openLogIn(LogPlace place) {
    launchSettings().loggingEnabled = true;
    const fs::path logs = executableFolder() / "logs";
    std::error_code error;
    if (place == LogPlace::ExecutableFolder) {
        // Held until the end of the test: nobody may replace a file of the
        // same name or block the folder while this test reads it.
        heldLock_.emplace();
        if (fs::exists(logs, error) && !fs::is_directory(logs, error)) fs::remove(logs, error);
        // Noted before openLog, which may create the folder itself.
        createdLogsFolder_ = !fs::exists(logs, error);
        openLog();
        return;
    }
    // A regular file named "logs" makes the folder impossible to create,
    // even for root. An existing folder is moved aside for the moment.
    ExecutableFolderLock lock;
    const fs::path aside = executableFolder() / ("logs.aside-" + temporary_.filename().string());
    const bool movedAside = fs::is_directory(logs, error);
    if (movedAside) fs::rename(logs, aside, error);
    // False when the existing folder could not be moved; then no blocking file is written, and
    // none is removed below.
    const bool blocked = !fs::exists(logs, error);
    if (blocked) std::ofstream(logs) << "blocks the log folder";
    openLog();
    if (blocked) fs::remove(logs, error);
    if (movedAside) fs::rename(aside, logs, error);
}

std::string LogTest::logBytes() const {
    return readFileBytes(pathOf(logFilePath()));
}

ParsedLog LogTest::parsedLog() const {
    return parseLog(logBytes());
}

std::vector<std::string> LogTest::entryTexts() const {
    std::vector<std::string> texts;
    for (const LogEntry& entry : parsedLog().entries) texts.push_back(entry.text);
    return texts;
}
