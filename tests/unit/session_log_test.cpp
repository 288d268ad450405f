/*
 * Runs the session log against real folders and checks the files it leaves behind. A typical test
 * opens the log with openLogIn in the temporary folder, writes through logLine or logFormat, and
 * reads the result back as raw bytes or as parsed entries. The log is one state for the whole
 * process, so a test that starts a second session after a successful one resets it in between.
 * Some tests plant files, folders or links where the log wants to write; others let several
 * threads write at once, even across a close.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <regex>
#include <thread>

#include "diagnostics/session_log.h"
#include "base/os.h"
#include "base/text.h"
#include "unit/support/log_fixture.h"
#include "tests/support/session_reset.h"

namespace {

std::string expectedFileNamePattern() {
    return R"(session_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.log)";
}

using SessionLog = LogTest;

TEST_F(SessionLog, OffCreatesNothingAndLogsNothing) {
    // Taken before the first look at the logs folder and held past the last one: the test compares
    // the two, and a log opened there in between would spoil the comparison.
    ExecutableFolderLock lock;
    const bool logsExisted = fs::exists(executableFolder() / "logs");
    launchSettings().loggingEnabled = false;
    // Together with the second reading below, this brackets the start tick: openLog has to set it
    // even when logging is off.
    const std::uint64_t before = tickCount64();
    openLog();
    EXPECT_FALSE(logActive());
    EXPECT_GE(sessionStartTick(), before);
    EXPECT_LE(sessionStartTick(), tickCount64());
    logLine(u"nothing");
    logFormat(u"nothing %d", 1);
    EXPECT_TRUE(logFilePath().empty());
    EXPECT_TRUE(shaderFolder().empty());
    EXPECT_EQ(fs::exists(executableFolder() / "logs"), logsExisted);
    EXPECT_TRUE(fs::is_empty(temporary_));
}

TEST_F(SessionLog, OpensInTheExecutableFolder) {
    openLogIn(LogPlace::ExecutableFolder);
    ASSERT_TRUE(logActive());
    const fs::path file = pathOf(logFilePath());
    // equivalent compares what the paths lead to, not their spelling, so two ways of writing the
    // same folder still match.
    EXPECT_TRUE(fs::equivalent(file.parent_path(), executableFolder() / "logs"));
    EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(expectedFileNamePattern())));
    EXPECT_TRUE(fs::equivalent(pathOf(shaderFolder()), executableFolder() / "logs" / "shaders"));
    EXPECT_TRUE(fs::is_directory(pathOf(shaderFolder())));
    EXPECT_TRUE(fs::is_empty(temporary_));
}

TEST_F(SessionLog, FallsBackToTheTemporaryFolder) {
    openLogIn(LogPlace::TemporaryFolder);
    ASSERT_TRUE(logActive());
    const fs::path folder = temporary_ / (exeName_ + "_logs");
    const fs::path file = pathOf(logFilePath());
    EXPECT_TRUE(fs::equivalent(file.parent_path(), folder));
    EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(expectedFileNamePattern())));
    EXPECT_TRUE(fs::equivalent(pathOf(shaderFolder()), folder / "shaders"));
    EXPECT_TRUE(fs::is_directory(folder / "shaders"));
    // A log just opened holds the three bytes of the UTF-8 byte order mark and no entry yet.
    EXPECT_EQ(logBytes(), "\xEF\xBB\xBF");
}

TEST_F(SessionLog, BothPlacesFailingMeansNoLogging) {
    // The temporary folder lies below a regular file: nothing can be made there.
    std::ofstream(temporary_ / "file") << "x";
    pointTemporaryFolderChainAt(temporary_ / "file" / "sub");
    openLogIn(LogPlace::TemporaryFolder);
    EXPECT_FALSE(logActive());
    EXPECT_TRUE(logFilePath().empty());
    EXPECT_TRUE(shaderFolder().empty());
    // No check follows: with no file open the call only has to return.
    logLine(u"dropped");
}

TEST_F(SessionLog, FileIsByteExact) {
    openLogIn(LogPlace::TemporaryFolder);
    ASSERT_TRUE(logActive());
    const std::u16string lone = std::u16string(u"x") + char16_t(0xD800) + u"y";
    // The line rules: a carriage return is dropped, a line feed becomes CR LF, and one more CR LF
    // ends the entry. So "a\rb" gives "ab" on one line, and "\n\n" gives three line ends. The last
    // case shows a text that is reworded on its way to the file.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"first", "first\r\n"},
        {u"a\r\nb", "a\r\nb\r\n"},
        {u"a\rb", "ab\r\n"},
        {u"a\nb", "a\r\nb\r\n"},
        {u"", "\r\n"},
        {u"\n\n", "\r\n\r\n\r\n"},
        {u"\r", "\r\n"},
        {u"\u00fc\u20ac\U0001F600", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\r\n"},
        {lone, "x\xEF\xBF\xBDy\r\n"},
        {u"Navigate to game.html", "Navigate to page\r\n"},
    };
    for (const auto& [message, body] : cases) logLine(message);

    const std::string bytes = logBytes();
    ASSERT_EQ(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0);
    // Starts behind the byte order mark. An entry is a prefix of 26 characters plus its body, so
    // "first" with its line end takes 26 + 7 bytes and moves the position from 3 to 36.
    std::size_t at = 3;
    for (const auto& [message, body] : cases) {
        // Has to stop the test when it fails, since substr throws if its start lies past the end.
        ASSERT_LE(at + 26, bytes.size());
        EXPECT_TRUE(isEntryPrefix(bytes.substr(at, 26))) << bytes.substr(at, 26);
        EXPECT_EQ(bytes.substr(at + 26, body.size()), body) << toUtf8(message);
        at += 26 + body.size();
    }
    // Proves that nothing follows the last entry.
    EXPECT_EQ(at, bytes.size());
}

TEST_F(SessionLog, PrefixCarriesTimeOfDayAndElapsedSeconds) {
    // The elapsed seconds have three decimals, right-aligned in eight places: 12.3456 is rounded
    // to "  12.346". A longer number widens the prefix instead of being cut, as 12345.600 does
    // with nine places.
    const struct {
        unsigned hour, minute, second, millisecond;
        double elapsed;
        std::u16string expected;
    } cases[] = {
        {18, 4, 9, 512, 0.148, u"[18:04:09.512 +   0.148s] "},
        {0, 0, 0, 0, 0.0, u"[00:00:00.000 +   0.000s] "},
        {23, 59, 59, 999, 12.3456, u"[23:59:59.999 +  12.346s] "},
        {7, 5, 3, 1, 12345.6, u"[07:05:03.001 +12345.600s] "},
    };
    for (const auto& c : cases) EXPECT_EQ(logPrefix(c.hour, c.minute, c.second, c.millisecond, c.elapsed), c.expected);

    openLogIn(LogPlace::TemporaryFolder);
    const LocalTime before = localTime();
    logLine(u"now");
    const ParsedLog log = parsedLog();
    ASSERT_EQ(log.entries.size(), 1u);
    const std::string& prefix = log.entries[0].prefix;
    const unsigned hour = std::stoul(prefix.substr(1, 2));
    // The hour may turn between reading the clock and writing the entry; the remainder lets 23 be
    // followed by 0.
    EXPECT_TRUE(hour == before.hour || hour == (before.hour + 1) % 24) << prefix;
    // The number stands right behind the plus sign at index 14 and fills indexes 15 to 22; stod
    // skips the padding blanks.
    const double elapsed = std::stod(prefix.substr(15, 8));
    EXPECT_GE(elapsed, 0.0);
    EXPECT_LT(elapsed, 10.0);
}

TEST_F(SessionLog, FormatRendersAndTruncatesAt4095Characters) {
    openLogIn(LogPlace::TemporaryFolder);
    // "%-4s" pads "exe" to four places, hence the two blanks in the expected text. 990885 bytes
    // are about 0.94 MB and round to "1 MB", and the negative 32-bit code prints as its eight hex
    // digits.
    logFormat(u"[RES] %-4s %s (%s, %s) 0x%08X", u"exe", u"https://quillora.invalid/m1.ogg", u"audio/ogg",
              sizeText(990885), static_cast<std::int32_t>(0x80070002));
    // Formatted text ends at 4095 characters without a marker, unlike the cut that logLine makes
    // on a far longer entry.
    logFormat(u"%s", std::u16string(5000, u'y'));
    const std::vector<std::string> texts = entryTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "[RES] exe  https://quillora.invalid/m1.ogg (audio/ogg, 1 MB) 0x80070002");
    EXPECT_EQ(texts[1], std::string(4095, 'y'));
}

// The log's file name for a moment a few seconds from now.
std::string logNameAt(std::time_t when, const char* suffix) {
    std::tm parts {};
#ifdef _WIN32
    // The two functions take the same arguments in opposite order. Both give local time, which the
    // names are built from.
    localtime_s(&parts, &when);
#else
    localtime_r(&when, &parts);
#endif
    char name[64];
    std::strftime(name, sizeof name, "session_%Y-%m-%d_%H-%M-%S", &parts);
    return std::string(name) + suffix;
}

// Reports failure as false instead of throwing, so that callers can pass over systems or accounts
// that may not make links. The target need not exist, which is how the dangling link is made.
bool plantLink(const fs::path& target, const fs::path& link) {
    std::error_code error;
    fs::create_symlink(target, link, error);
    return !error;
}

TEST_F(SessionLog, TwoSessionsWithinOneSecondKeepTwoFiles) {
    openLogIn(LogPlace::TemporaryFolder);
    logLine(u"first session");
    // Read before the reset, because after the next open logFilePath names the second file.
    const fs::path first = pathOf(logFilePath());
    resetLogForTesting();
    openLogIn(LogPlace::TemporaryFolder);
    const fs::path second = pathOf(logFilePath());
    // On a loaded machine the second may fall in the next second: then its
    // name differs anyway.
    const std::string stamp = first.stem().string();
    if (second.filename().string().starts_with(stamp)) {
        EXPECT_EQ(second.filename().string(), stamp + "_2.log");
    }
    logLine(u"second session");
    // entryTexts reads the current log, which must not contain the first session's entry; the
    // earlier file is therefore parsed by its kept path.
    EXPECT_EQ(entryTexts(), std::vector<std::string> {"second session"});
    const ParsedLog firstLog = parseLog(readFileBytes(first));
    ASSERT_EQ(firstLog.entries.size(), 1u);
    EXPECT_EQ(firstLog.entries[0].text, "first session");
}

// Whatever stands at the log's name (another session's file, a link
// planted to make the shell overwrite a victim, a folder) stays as it is:
// the log takes the name with the next suffix.
TEST_F(SessionLog, ATakenNameIsNeverOpenedTheNextSuffixIs) {
    constexpr std::time_t kPlantedSeconds = 60;
    const fs::path folder = temporary_ / (exeName_ + "_logs");
    const fs::path victim = temporary_ / "victim";
    // Each plant puts its obstacle at one name and returns false where the platform cannot make
    // it. The second path matters only to the links.
    const struct {
        const char* label;
        bool (*plant)(const fs::path& at, const fs::path& victim);
    } cases[] = {
        {"a file",
         [](const fs::path& at, const fs::path&) {
             std::ofstream(at) << "earlier";
             return true;
         }},
        {"a folder", [](const fs::path& at, const fs::path&) { return fs::create_directory(at); }},
        {"a link to a file", [](const fs::path& at, const fs::path& victim) { return plantLink(victim, at); }},
        {"a dangling link",
         [](const fs::path& at, const fs::path& victim) { return plantLink(victim.parent_path() / "nothing", at); }},
    };
    for (const auto& c : cases) {
        // Set up anew in each round, since the round before removed the folder.
        fs::create_directories(folder);
        std::ofstream(victim) << "victim";
        // The names of the next minute, so that the open lands on one even
        // when it waits long for the executable folder's lock.
        const std::time_t now = std::time(nullptr);
        bool planted = true;
        for (std::time_t t = now; t <= now + kPlantedSeconds && planted; ++t)
            planted = c.plant(folder / logNameAt(t, ".log"), victim);
        if (!planted) {
            fs::remove_all(folder);
            continue;  // this platform cannot plant it
        }
        openLogIn(LogPlace::TemporaryFolder);
        ASSERT_TRUE(logActive()) << c.label;
        const std::string name = pathOf(logFilePath()).filename().string();
        // The plain name is taken for each second in the range, so the log must come out with
        // "_2".
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(session_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}_2\.log)")))
            << c.label << ": " << name;
        logLine(u"written");
        EXPECT_EQ(entryTexts(), std::vector<std::string> {"written"}) << c.label;
        EXPECT_EQ(readFileBytes(victim), "victim") << c.label;
        for (std::time_t t = now; t <= now + kPlantedSeconds; ++t) {
            const fs::path at = folder / logNameAt(t, ".log");
            // symlink_status does not follow links, so only the planted plain files are compared
            // here. For links, the check of the victim above tells whether something was written
            // through.
            if (fs::is_regular_file(fs::symlink_status(at))) {
                EXPECT_EQ(readFileBytes(at), "earlier") << c.label;
            }
        }
        // The log is let go before its folder is deleted, as Windows normally refuses to remove a
        // file that is still open.
        resetLogForTesting();
        fs::remove_all(folder);
    }
}

// A link in the place of the log folder or of the shader folder is not
// written through: the log does not open there, the shaders are not saved.
TEST_F(SessionLog, LinkedFoldersAreNotWrittenThrough) {
    const fs::path outside = temporary_ / "outside";
    fs::create_directories(outside);
    const fs::path folder = temporary_ / (exeName_ + "_logs");
    if (!plantLink(outside, folder)) GTEST_SKIP() << "no links on this platform";
    openLogIn(LogPlace::TemporaryFolder);
    EXPECT_FALSE(logActive());
    EXPECT_TRUE(fs::is_empty(outside));

    // Removes the link itself and leaves the folder it points to, so the second half can put a
    // real log folder at the same name.
    fs::remove(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(plantLink(outside, folder / "shaders"));
    openLogIn(LogPlace::TemporaryFolder);
    EXPECT_TRUE(logActive());
    EXPECT_TRUE(shaderFolder().empty());
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(SessionLog, EntriesFromFourThreadsNeverInterleave) {
    openLogIn(LogPlace::TemporaryFolder);
    constexpr int kThreads = 4, kEntries = 400;
    const std::string filler(300, '=');
    std::vector<std::thread> writers;
    // Holds the threads back until they have all been started, so that their writing overlaps.
    std::atomic<bool> go {false};
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run.
        writers.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kEntries; ++i)
                logFormat(u"T%d #%d %s\ncontinued %d/%d", t, i, asciiToUtf16(filler), t, i);
        });
    }
    go = true;
    for (std::thread& writer : writers) writer.join();

    const ParsedLog log = parsedLog();
    EXPECT_TRUE(log.onlyCrLf);
    EXPECT_TRUE(log.endsWithCrLf);
    ASSERT_EQ(log.entries.size(), static_cast<std::size_t>(kThreads * kEntries));
    // The next entry number expected from each thread. Threads may mix in any order, but one
    // thread's entries must keep theirs; with the total of 4 * 400 this also rules out lost and
    // doubled entries.
    int next[kThreads] = {};
    for (const LogEntry& entry : log.entries) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(entry.text.c_str(), "T%d #%d", &t, &i), 2) << entry.text;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[t]++);
        // The parsed text has a plain line feed where the file has CR LF.
        const std::string expected = "T" + std::to_string(t) + " #" + std::to_string(i) + " " + filler +
                                     "\ncontinued " + std::to_string(t) + "/" + std::to_string(i);
        EXPECT_EQ(entry.text, expected);
    }
}

TEST_F(SessionLog, WritersRacingCloseNeverWriteAfterIt) {
    openLogIn(LogPlace::TemporaryFolder);
    const fs::path file = pathOf(logFilePath());
    std::atomic<bool> stop {false};
    std::atomic<int> written {0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            while (!stop) {
                logFormat(u"writer %d entry", t);
                // Counts calls that returned, whether or not they wrote, so it keeps growing after
                // the close.
                ++written;
            }
        });
    }
    while (written < 2000) std::this_thread::yield();
    // Closes in the middle of the writing, after at least 2000 calls, with the four threads still
    // running.
    closeLog();
    retireLogLock();
    EXPECT_FALSE(logActive());
    // Taken right after the close. The test then waits for 2000 further calls and joins the
    // threads before comparing, so a late write would show as growth.
    const std::uintmax_t sizeAtClose = fs::file_size(file);
    const int countAtClose = written;
    while (written < countAtClose + 2000) std::this_thread::yield();
    stop = true;
    for (std::thread& writer : writers) writer.join();

    EXPECT_EQ(fs::file_size(file), sizeAtClose);
    const ParsedLog log = parseLog(readFileBytes(file));
    EXPECT_TRUE(log.onlyCrLf);
    EXPECT_TRUE(log.endsWithCrLf);
    for (const LogEntry& entry : log.entries)
        EXPECT_TRUE(std::regex_match(entry.text, std::regex("writer [0-3] entry")));
}

TEST_F(SessionLog, SizeText) {
    // Below 2^30 bytes the size is in whole megabytes, rounded to the nearest: 786432 bytes are
    // 0.75 MB and give "1 MB", and one byte less than a gigabyte gives "1024 MB". From 2^30 on it
    // is in gigabytes with one decimal.
    const std::pair<std::uint64_t, std::u16string> cases[] = {
        {0, u"0 MB"},
        {536870912ull, u"512 MB"},
        {1073741823ull, u"1024 MB"},
        {1073741824ull, u"1.0 GB"},
        {17179869184ull, u"16.0 GB"},
        {786432ull, u"1 MB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(sizeText(bytes), text) << bytes;
}

}  // namespace

TEST_F(SessionLog, AnEntryOverTheBoundIsCutWithAMarkerAndNotedOnce) {
    openLogIn(LogPlace::TemporaryFolder);
    // Exactly at the bound, so it passes whole; one character more is the first to be cut.
    logLine(std::u16string(kMaxLogEntryChars, u'a'));
    logLine(std::u16string(kMaxLogEntryChars + 1, u'b'));
    logLine(std::u16string(8 * kMaxLogEntryChars, u'c'));
    const std::vector<std::string> texts = entryTexts();
    // Three calls leave four entries: the note comes before the first cut entry and is not
    // repeated for the second.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], std::string(kMaxLogEntryChars, 'a'));
    // Searching backwards from position 0 can match only at the start, so this tests how the entry
    // begins.
    EXPECT_EQ(texts[1].rfind("[SESSION] an entry longer than 65536 characters was cut", 0), 0u);
    // The marker is added after the full 65536 characters and does not count towards them.
    EXPECT_EQ(texts[2], std::string(kMaxLogEntryChars, 'b') + " ...(cut)");
    EXPECT_EQ(texts[3], std::string(kMaxLogEntryChars, 'c') + " ...(cut)");
}
