// Fixture for tests that open the process-wide session log. It gives each
// test a fresh temporary folder, chooses where the log may open, and puts
// back the launch settings, the environment and the executable's folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "unit/support/environment.h"

namespace fs = std::filesystem;

// The folder of the running test binary: the log's first place.
fs::path executableFolder();

// Test binaries run side by side (one process per case); the executable
// folder's "logs" is shared between them, so whoever shapes it holds this
// lock. A lock left behind by a killed process goes stale after 30 s.
class ExecutableFolderLock {
public:
    ExecutableFolderLock();
    ~ExecutableFolderLock();
    ExecutableFolderLock(const ExecutableFolderLock&) = delete;
    ExecutableFolderLock& operator=(const ExecutableFolderLock&) = delete;

private:
    fs::path path_;
};

struct LogEntry {
    std::string prefix;  // "[hh:mm:ss.mmm +%8.3fs] "
    std::string text;    // the message, continuation lines joined with "\n"
};

struct ParsedLog {
    bool byteOrderMark = false;
    bool onlyCrLf = true;  // no lone CR or LF anywhere
    bool endsWithCrLf = true;
    std::vector<LogEntry> entries;
};

// Splits a log file into entries: a line that starts with a prefix begins a
// new one, any other line continues the one before.
ParsedLog parseLog(const std::string& bytes);
bool isEntryPrefix(const std::string& text);
std::string readFileBytes(const fs::path& path);
fs::path pathOf(const std::u16string& text);

enum class LogPlace {
    ExecutableFolder,  // the first place works
    TemporaryFolder,   // the first place is blocked: the fallback is used
};

// A fresh, empty folder that the platform reports as its temporary folder,
// with the launch settings and the environment put back afterwards.
class TemporaryFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path temporary_;

private:
    LaunchSettings savedSettings_;
    TemporaryFolderVariable savedVariable_;
};

class LogTest : public TemporaryFolderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Switches logging on and opens the log in the chosen place.
    void openLogIn(LogPlace place);
    // The whole log file as it is on disk now.
    std::string logBytes() const;
    ParsedLog parsedLog() const;
    std::vector<std::string> entryTexts() const;

    std::string exeName_;  // the executable's name without extension

private:
    std::optional<ExecutableFolderLock> heldLock_;
    bool createdLogsFolder_ = false;
};
