// The whole lifecycle in a child process without an X display: the game
// window cannot be created, so the run goes straight to the shutdown. That
// is enough to see the header, the bounded wait for the report worker, the
// end line and the removal of the data folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/session_log.h"
#include "shell/lifecycle.h"
#include "base/os.h"
#include "base/text.h"
#include "unit/support/log_fixture.h"

namespace {

struct ChildRun {
    std::vector<std::string> arguments;  // after the program
    std::function<void()> worker = [] {};
};

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        temporary_ = fs::temp_directory_path() / ("quillora-lifecycle-" + std::to_string(::getpid()));
        fs::remove_all(temporary_);
        fs::create_directories(temporary_ / "tmp");
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(temporary_, error);
    }

    // Runs the lifecycle in a forked child and returns its exit code; the
    // log's path is handed back through a file.
    int runChild(const ChildRun& run) {
        const ExecutableFolderLock lock;  // the log's folder is shared with other tests
        const pid_t child = ::fork();
        if (child == 0) {
            ::unsetenv("DISPLAY");
            ::setenv("TMPDIR", (temporary_ / "tmp").c_str(), 1);
            std::vector<std::string> words = {"quillora"};
            words.insert(words.end(), run.arguments.begin(), run.arguments.end());
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            setCommandLineArguments(static_cast<int>(words.size()), argv.data());
            const int code = runShellWith(run.worker);
            std::ofstream(temporary_ / "log-path") << toUtf8(logFilePath());
            std::_Exit(code);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        logPath_ = readFileBytes(temporary_ / "log-path");
        // Read and removed while the lock is held: a test that moves the
        // folder aside meanwhile would keep the file from going, and a log
        // left behind gives the next run in the same second another name.
        if (!logPath_.empty()) {
            logBytes_ = readFileBytes(logPath_);
            std::error_code error;
            fs::remove(logPath_, error);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<std::string> entries() const {
        std::vector<std::string> texts;
        for (const LogEntry& entry : parseLog(logBytes_).entries) texts.push_back(entry.text);
        return texts;
    }

    static double endDuration(const std::string& endLine) {
        const std::string marker = "Duration ";
        return std::stod(endLine.substr(endLine.find(marker) + marker.size()));
    }

    fs::path temporary_;
    fs::path logPath_;
    std::string logBytes_;
};

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

TEST_F(Lifecycle, WritesHeaderWaitsForAQuickReportAndEndsWithTheEndLine) {
    const int code = runChild({{"--log"}, [] { logLine(u"[REPORT] quick"); }});
    EXPECT_EQ(code, 0);
    ASSERT_FALSE(logPath_.empty());
    const ParsedLog log = parseLog(logBytes_);
    EXPECT_TRUE(log.byteOrderMark);
    const std::vector<std::string> texts = entries();
    ASSERT_GE(texts.size(), 5u);
    EXPECT_TRUE(startsWith(texts[0], "[SESSION] start 20")) << texts[0];
    EXPECT_TRUE(startsWith(texts[1], "[SESSION] exe: ")) << texts[1];
    EXPECT_TRUE(texts[1].ends_with(" (64-bit process)")) << texts[1];
    EXPECT_EQ(texts[2], "[SESSION] developer mode: off; log: " + logPath_.string());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "[REPORT] quick"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "[SESSION ERROR] the game window could not be created"),
              texts.end());
    EXPECT_TRUE(startsWith(texts.back(), "[SESSION] end. Duration ")) << texts.back();
    EXPECT_TRUE(texts.back().ends_with(", unique shaders saved: 0")) << texts.back();
}

// A worker still busy after 3000 ms is left behind: the end line follows
// the wait, and the worker's late entry never reaches the log.
TEST_F(Lifecycle, LeavesASlowReportWorkerBehindAfterTheBoundedWait) {
    const int code = runChild({{"--log"}, [] {
                                   std::this_thread::sleep_for(std::chrono::seconds(5));
                                   logLine(u"[REPORT] late");
                               }});
    EXPECT_EQ(code, 0);
    const std::vector<std::string> texts = entries();
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(startsWith(texts.back(), "[SESSION] end. Duration ")) << texts.back();
    const double duration = endDuration(texts.back());
    EXPECT_GE(duration, 3.0);
    EXPECT_LT(duration, 4.9);  // did not wait for the worker's five seconds
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "[REPORT] late"), texts.end());
}

TEST_F(Lifecycle, RemovesTheDataFolderWithoutFollowingLinksAndWithoutLogging) {
    const fs::path data = temporary_ / "tmp" / "gameData";
    const fs::path outside = temporary_ / "outside";
    fs::create_directories(data / "Default");
    fs::create_directories(outside);
    std::ofstream(data / "Default" / "Cookies") << "cookie";
    std::ofstream(outside / "keep.txt") << "keep";
    fs::create_directory_symlink(outside, data / "linked-folder");
    fs::create_symlink(outside / "keep.txt", data / "linked-file");

    const int code = runChild({});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(logPath_.empty());  // logging is off without a switch
    EXPECT_FALSE(fs::exists(fs::symlink_status(data)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST_F(Lifecycle, NoDataFolderIsNoFailure) {
    EXPECT_EQ(runChild({{"--nolog"}, [] {}}), 0);
    EXPECT_FALSE(fs::exists(temporary_ / "tmp" / "gameData"));
}

TEST_F(Lifecycle, SavesTheBrowsersLocalStorageBeforeTheDataFolderGoes) {
    const fs::path store = temporary_ / "tmp" / "gameData" / "Default" / "Local Storage" / "leveldb";
    fs::create_directories(store);
    std::ofstream(store / "000003.log") << "quillora_level";
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", (temporary_ / "data").c_str(), 1);
    const int code = runChild({{"--log"}, [] {}});
    if (saved)
        ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");

    EXPECT_EQ(code, 0);
    EXPECT_FALSE(fs::exists(temporary_ / "tmp" / "gameData"));
    const fs::path copy = temporary_ / "data" / "quillora" / "localStorage";
    EXPECT_EQ(readFileBytes(copy / "000003.log"), "quillora_level");
    const auto lines = entries();
    const auto savedAt = std::find(lines.begin(), lines.end(), "[SESSION] progress saved to " + copy.string());
    ASSERT_NE(savedAt, lines.end());
    EXPECT_TRUE(startsWith(*(savedAt + 1), "[SESSION] end. Duration ")) << "saved before the end line";
}
