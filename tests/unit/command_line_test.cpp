/*
 * Checks how a command line becomes launch settings and how a running copy claims its data folder.
 * The fixture makes a folder of real files the current directory, and the launch cases send their
 * arguments through read(), which calls readArguments on fresh settings and returns them. The
 * data-folder cases call computeDataFolder, which keeps its claim between calls, so
 * releaseDataFolderForTesting has to run before a new choice can be expected. A start URL is the
 * content origin followed by the escaped file name, or by game.html when no document was taken.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <system_error>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "shell/command_line.h"
#include "base/os.h"
#include "base/text.h"
#include "unit/support/environment.h"
#include "unit/support/log_fixture.h"

namespace {

const std::u16string kDefaultStartUrl = std::u16string(contentOrigin) + u"game.html";

// A folder of real files for the start-document rules; the current directory
// is moved into it so relative names resolve there.
class LaunchSettingsTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        // The path is made canonical because the current directory is reported with its links
        // resolved; a temporary folder reached through a link would otherwise be spelt differently
        // from folder_ and fail the comparisons.
        folder_ = fs::canonical(temporary_);
        for (const char* name : {"test.html", "other.htm", "CAPS.HTML", "caps2.HTM", "page.xhtml", "page.html5",
                                 "my game.html", "a+b.htm", "notes.txt"})
            std::ofstream(folder_ / name) << "<p>";
        fs::create_directory(folder_ / "folder.html");
        // Links a platform cannot make (Wine may not) leave their cases out.
        std::error_code error;
        fs::create_symlink("test.html", folder_ / "link.html", error);
        fs::create_directory_symlink("folder.html", folder_ / "folder_link.html", error);
        fs::create_symlink("missing.html", folder_ / "dangling.html", error);
#ifndef _WIN32
        // Both exist and end in .html but are not regular files: reading /dev/zero never ends, and
        // opening a fifo for reading normally waits for a writer, so a check that opened them
        // first could hang.
        fs::create_symlink("/dev/zero", folder_ / "zero.html", error);
        ::mkfifo((folder_ / "fifo.html").c_str(), 0600);
#endif
        savedDirectory_ = fs::current_path();
        fs::current_path(folder_);
    }
    // The current directory belongs to the whole process, so it is put back before the base class
    // finishes; a later test would otherwise start in this one's folder.
    void TearDown() override {
        fs::current_path(savedDirectory_);
        TemporaryFolderTest::TearDown();
    }

    LaunchSettings read(std::vector<std::u16string> arguments, bool loggingDefault = false) {
        LaunchSettings settings;
        settings.loggingDefault = loggingDefault;
        settings.loggingEnabled = !loggingDefault;  // readArguments must reset it
        // Takes the place of the program name, so that callers list only the arguments that follow
        // it.
        arguments.insert(arguments.begin(), u"quillora");
        readArguments(settings, &arguments);
        return settings;
    }
    std::u16string inFolder(const char* name) const {
        return (folder_ / name).u16string();
    }

    fs::path folder_;
    fs::path savedDirectory_;
};

TEST_F(LaunchSettingsTest, NoArgumentsGiveTheEmbeddedGame) {
    // Unknown words, unknown switches and an existing file of another type raise no error and
    // leave the same settings as an empty list.
    for (const LaunchSettings& settings : {read({}), read({u"unknown", u"--verbose", u"notes.txt"})}) {
        EXPECT_FALSE(settings.loggingEnabled);
        EXPECT_TRUE(settings.startDocument.empty());
        EXPECT_TRUE(settings.contentRoot.empty());
        EXPECT_EQ(settings.startUrl, kDefaultStartUrl);
    }
    EXPECT_TRUE(read({}, true).loggingEnabled);
    EXPECT_FALSE(read({u"--nolog"}, true).loggingEnabled);
}

// A null list differs from an empty one, which still holds the program name, yet the result is the
// same: logging takes its default, here true over a stored false, and the start URL is the
// embedded game's.
TEST_F(LaunchSettingsTest, AListThatCouldNotBeSplitReadsNothing) {
    LaunchSettings settings;
    settings.loggingDefault = true;
    settings.loggingEnabled = false;
    readArguments(settings, nullptr);
    EXPECT_TRUE(settings.loggingEnabled);
    EXPECT_TRUE(settings.startDocument.empty());
    EXPECT_EQ(settings.startUrl, kDefaultStartUrl);
}

// A switch must match in full apart from letter case, and --nolog wins wherever it stands:
// {--nolog, --log} and {--log, --NoLog} both end with logging off. The default is off in this
// table, so a misspelt switch shows as false.
TEST_F(LaunchSettingsTest, LoggingSwitches) {
    const struct {
        std::vector<std::u16string> arguments;
        bool logging;
    } cases[] = {
        {{u"--log"}, true},
        {{u"--debug"}, true},
        {{u"-d"}, true},
        {{u"--LOG"}, true},
        {{u"--Debug"}, true},
        {{u"-D"}, true},
        {{u"--nolog"}, false},
        {{u"--nolog", u"--log"}, false},
        {{u"--log", u"--NoLog"}, false},
        {{u"-d", u"--nolog", u"--debug"}, false},
        {{u"-log"}, false},
        {{u"-debug"}, false},
        {{u"/log"}, false},
        {{u"//log"}, false},
        {{u"--log="}, false},
        {{u"--logx"}, false},
        {{u" --log"}, false},
        {{u"--d"}, false},
        {{u"-d", u"test.html"}, true},
    };
    for (const auto& c : cases) {
        std::u16string joined;
        for (const auto& argument : c.arguments) joined += argument + u" ";
        EXPECT_EQ(read(c.arguments).loggingEnabled, c.logging) << toUtf8(joined);
    }
}

// The last acceptable document wins, and unacceptable names after it do not clear it: other.htm,
// missing.html, --log leaves other.htm. The extension is compared without regard to case, while
// the name keeps the case it was typed in.
TEST_F(LaunchSettingsTest, StartDocumentRules) {
    const struct {
        std::vector<std::u16string> arguments;
        const char* document;  // nullptr: none
    } cases[] = {
        {{u"test.html"}, "test.html"},
        {{u"test.html", u"other.htm"}, "other.htm"},
        {{u"other.htm", u"missing.html", u"--log"}, "other.htm"},
        {{u"CAPS.HTML"}, "CAPS.HTML"},
        {{u"caps2.HTM"}, "caps2.HTM"},
        {{u"page.xhtml"}, nullptr},
        {{u"page.html5"}, nullptr},
        {{u"notes.txt"}, nullptr},
        {{u"missing.html"}, nullptr},
        // Only a regular file, once links are followed, is a start document.
        {{u"folder.html"}, nullptr},
        {{u"test.html", u"folder.html"}, "test.html"},
        {{u"link.html"}, "link.html"},
        {{u"folder_link.html"}, nullptr},
        {{u"dangling.html"}, nullptr},
#ifndef _WIN32
        {{u"zero.html"}, nullptr},
        {{u"fifo.html"}, nullptr},
#endif
        {{u"./test.html"}, "test.html"},
        {{u"folder.html/../test.html"}, "test.html"},
    };
    for (const auto& c : cases) {
        const std::string label = toUtf8(c.arguments.back());
        const bool optional = label == "link.html" || label == "folder_link.html" || label == "dangling.html";
        std::error_code error;
        // symlink_status looks at the link itself. Following it would report dangling.html as
        // absent and skip a case that was in fact set up.
        if (optional && !fs::exists(fs::symlink_status(folder_ / label, error))) continue;  // not made here
        const LaunchSettings settings = read(c.arguments);
        if (!c.document) {
            EXPECT_TRUE(settings.startDocument.empty()) << label;
            EXPECT_TRUE(settings.contentRoot.empty()) << label;
            EXPECT_EQ(settings.startUrl, kDefaultStartUrl) << label;
            continue;
        }
        // The document is absolute and normalised, so folder.html/../test.html gives
        // folder_/test.html, but a link keeps its own name: link.html does not become test.html.
        EXPECT_EQ(pathOf(settings.startDocument), folder_ / c.document) << label;
        EXPECT_EQ(pathOf(settings.contentRoot), folder_) << label;
        // Only the file name goes into the URL, since contentRoot already carries the folder.
        EXPECT_EQ(settings.startUrl, std::u16string(contentOrigin) + fs::path(c.document).u16string()) << label;
    }
}

// A start document is checked as the content server opens it (beneath its
// folder): one it would not serve is refused, and the game's own files load.
TEST_F(LaunchSettingsTest, AStartDocumentTheServerWouldNotServeIsRefused) {
    fs::create_directories(folder_ / "site");
    fs::create_directories(folder_ / "elsewhere");
    std::ofstream(folder_ / "elsewhere" / "real.html") << "<p>";
    std::ofstream(folder_ / "site" / "real.html") << "<p>";
    std::error_code error;
    // The document's folder is site, and this link leads out of it to elsewhere/real.html. The
    // same target is accepted when named directly, because its folder is then elsewhere.
    fs::create_symlink(folder_ / "elsewhere" / "real.html", folder_ / "site" / "out.html", error);
    if (error) GTEST_SKIP() << "no links here";
    fs::create_symlink("real.html", folder_ / "site" / "in.html", error);
    const struct {
        const char16_t* argument;
        const char* document;  // nullptr: refused
    } cases[] = {
        {u"site/out.html", nullptr},
        {u"site/in.html", "site/in.html"},
        {u"site/real.html", "site/real.html"},
        {u"elsewhere/real.html", "elsewhere/real.html"},
    };
    for (const auto& c : cases) {
        const LaunchSettings settings = read({c.argument});
        if (c.document) {
            EXPECT_EQ(pathOf(settings.startDocument), folder_ / c.document) << toUtf8(c.argument);
            EXPECT_TRUE(settings.refusedStartDocument.empty()) << toUtf8(c.argument);
        } else {
            EXPECT_TRUE(settings.startDocument.empty()) << toUtf8(c.argument);
            EXPECT_EQ(settings.startUrl, kDefaultStartUrl) << toUtf8(c.argument);
            EXPECT_EQ(pathOf(settings.refusedStartDocument), folder_ / fs::path(toUtf8(c.argument)));
        }
    }
#ifndef _WIN32
    // A file its reader cannot open: root reads everything, so the reader is
    // another user, in a child process.
    std::ofstream(folder_ / "site" / "locked.html") << "<p>";
    ::chmod((folder_ / "site" / "locked.html").c_str(), 0600);
    ::chmod(folder_.c_str(), 0755);
    if (::geteuid() != 0) {
        EXPECT_FALSE(read({u"site/locked.html"}).refusedStartDocument.empty());
        return;
    }
    // The change of user cannot be undone, so a child makes it and reports through its exit
    // status: 0 for refused as expected, 1 for a different result, 2 when the user could not be
    // changed.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. _exit ends the child without running the exit handlers it inherited from the test
        // program.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const LaunchSettings settings = read({u"site/locked.html"});
        ::_exit(settings.startDocument.empty() && !settings.refusedStartDocument.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "unreadable start document taken: " << status;
#endif
}

TEST_F(LaunchSettingsTest, AbsoluteNamesAndEscapedStartUrls) {
    // The folder part of an absolute name goes to contentRoot and only the file name is escaped
    // into the URL: the space becomes %20 and the plus sign %2B.
    EXPECT_EQ(read({inFolder("my game.html")}).startUrl, std::u16string(contentOrigin) + u"my%20game.html");
    EXPECT_EQ(read({inFolder("a+b.htm")}).startUrl, std::u16string(contentOrigin) + u"a%2Bb.htm");
    const LaunchSettings settings = read({inFolder("test.html")});
    EXPECT_EQ(pathOf(settings.startDocument), folder_ / "test.html");
    EXPECT_EQ(pathOf(settings.contentRoot), folder_);
}

TEST_F(LaunchSettingsTest, StartDocumentMustFitIn259Characters) {
    // Nested folders until the absolute path of the document needs more
    // than 259 characters; the one just below the limit is still taken.
    fs::path folder = folder_;
    std::u16string lastAccepted, firstRejected;
    // Each level adds 9 characters, a separator and 8 letters, and the document adds 7 more. From
    // a 30-character start, 24 levels give 253 and are accepted, and 25 give 262 and are rejected;
    // 40 levels add 360, so the limit is passed from any starting length.
    for (int depth = 0; depth < 40 && firstRejected.empty(); ++depth) {
        folder /= "abcdefgh";
        std::error_code error;
        fs::create_directory(folder, error);
        const fs::path document = folder / "x.html";
        if (!error) std::ofstream(document) << "<p>";
        // A failure to create is excused only beyond the limit and after some document was
        // accepted; earlier it means that nothing was proved, and the test fails.
        if (error || !fs::exists(document)) {
            // Some file systems (Windows without long paths) cannot hold it.
            if (lastAccepted.empty() || document.u16string().size() <= kMaxPathChars) FAIL() << "cannot create";
            GTEST_SKIP() << "cannot create a document path beyond 259 characters here";
        }
        const std::u16string text = document.u16string();
        const LaunchSettings settings = read({text});
        if (text.size() <= kMaxPathChars) {
            EXPECT_EQ(settings.startDocument, text);
            lastAccepted = text;
        } else {
            EXPECT_TRUE(settings.startDocument.empty()) << text.size();
            EXPECT_EQ(settings.startUrl, kDefaultStartUrl);
            firstRejected = text;
        }
    }
    EXPECT_FALSE(lastAccepted.empty());
    EXPECT_FALSE(firstRejected.empty());
}

// The name is turned into UTF-8 and then escaped byte by byte, so U+00FC becomes the bytes C3 BC
// and gives %C3%BC. A lone surrogate has no UTF-8 form and is replaced by U+FFFD, hence %EF%BF%BD;
// a NUL is escaped too and does not end the name.
TEST(EscapeFileName, PercentEncodesEveryByteButUnreservedAscii) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"", u""},
        {u"game.html", u"game.html"},
        {u"AZaz09-._~", u"AZaz09-._~"},
        {u"my game.html", u"my%20game.html"},
        {u"a+b.htm", u"a%2Bb.htm"},
        {u" +%#?&/\\:", u"%20%2B%25%23%3F%26%2F%5C%3A"},
        {u"\u00fcber.html", u"%C3%BCber.html"},
        {u"\u20ac", u"%E2%82%AC"},
        {u"\U0001F600", u"%F0%9F%98%80"},
        {std::u16string(1, char16_t(0xD800)), u"%EF%BF%BD"},
        {std::u16string(1, u'\0'), u"%00"},
        {std::u16string(1, char16_t(0x7F)), u"%7F"},
    };
    for (const auto& [name, escaped] : cases) EXPECT_EQ(escapeFileName(name), escaped) << toUtf8(name);
}

TEST_F(LaunchSettingsTest, DataFolderIsTheTemporaryFolderFollowedByGameData) {
    const std::u16string folder = computeDataFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder, temporaryFolder() + u"gameData");
    // Compares the folders themselves and not their spelling, which may differ when the temporary
    // path runs through a link.
    EXPECT_TRUE(fs::equivalent(pathOf(folder).parent_path(), temporary_));
    EXPECT_EQ(computeDataFolder(), folder);
    EXPECT_TRUE(fs::is_directory(pathOf(folder)));

    // A temporary folder whose data folder would not fit in 259 characters.
    releaseDataFolderForTesting();
    fs::path longFolder = folder_;
    while (longFolder.u16string().size() < kMaxPathChars - 10) longFolder /= std::string(40, 'x');
    fs::create_directories(longFolder);
    pointTemporaryFolderAt(longFolder);
    EXPECT_TRUE(computeDataFolder().empty());
}

// Another running copy is stood for by a lock of its own on the folder's
// lock file: a lock that this process holds through another handle.
TEST_F(LaunchSettingsTest, EachRunningCopyHasADataFolderOfItsOwn) {
    const auto data = [&](const char* name) { return temporary_ / name; };
    // The lock file lies beside the data folder, not in it, so a name can be locked before its
    // folder exists.
    const auto lockOf = [&](const char* name) { return FileLock::tryTake((temporary_ / name).u16string() + u".lock"); };

    FileLock first = lockOf("gameData");
    ASSERT_TRUE(first.held());
    EXPECT_FALSE(lockOf("gameData").held()) << "the lock is exclusive";
    fs::create_directories(data("gameData") / "Default");
    std::ofstream(data("gameData") / "Default" / "Preferences") << "first copy";

    EXPECT_EQ(pathOf(computeDataFolder()), data("gameData-2"));
    EXPECT_TRUE(fs::is_directory(data("gameData-2")));
    EXPECT_FALSE(lockOf("gameData-2").held()) << "held for the whole run";
    // A fresh search would find gameData-2 locked by this very process and move on, so this passes
    // only if the first choice is kept.
    EXPECT_EQ(pathOf(computeDataFolder()), data("gameData-2")) << "claimed once";
    releaseDataFolderForTesting();

    FileLock second = lockOf("gameData-2");
    ASSERT_TRUE(second.held());
    EXPECT_EQ(pathOf(computeDataFolder()), data("gameData-3"));
    releaseDataFolderForTesting();

    // The copies are gone: their lock files are free, their folders stale.
    // The next copy takes gameData as it is and removes the other stale ones
    // while it holds their locks; one still held stays.
    first.release();
    // There is no gameData-4, so the clean-up must look past a gap in the numbers to find this
    // folder.
    fs::create_directories(data("gameData-5"));
    std::ofstream(data("gameData-5") / "left") << "stale";
    EXPECT_EQ(pathOf(computeDataFolder()), data("gameData"));
    EXPECT_TRUE(fs::exists(data("gameData") / "Default" / "Preferences"));
    EXPECT_FALSE(fs::exists(data("gameData-3")));
    EXPECT_FALSE(fs::exists(data("gameData-5")));
    EXPECT_TRUE(fs::is_directory(data("gameData-2"))) << "a running copy's folder stays";
    releaseDataFolderForTesting();

    // Every name taken: no folder rather than a shared one.
    std::vector<FileLock> all;
    // Copy 1 is plain gameData and later ones carry their number, as in gameData-2. The attempt on
    // gameData-2 comes back unheld because second still has that lock, but the name is taken all
    // the same. The vector keeps the other locks until the test ends.
    for (unsigned copy = 1; copy <= kMaxDataFolders; ++copy)
        all.push_back(FileLock::tryTake(temporary_.u16string() + kPathSeparator + u"gameData" +
                                        (copy == 1 ? std::u16string() : u"-" + asciiToUtf16(std::to_string(copy))) +
                                        u".lock"));
    EXPECT_TRUE(computeDataFolder().empty());
}

// What stands in the place of gameData that this copy must not use: the
// next name is taken and nothing is written through it.
TEST_F(LaunchSettingsTest, ADataFolderThatIsNotAFolderOfOurOwnIsNotUsed) {
    const fs::path outside = temporary_ / "outside";
    fs::create_directories(outside);
    struct Case {
        const char* label;
        std::function<bool()> plant;  // false: this platform cannot plant it
    } cases[] = {
        {"a file",
         [&] {
             std::ofstream(temporary_ / "gameData") << "x";
             return true;
         }},
        {"a link to a folder",
         [&] {
             std::error_code error;
             fs::create_directory_symlink(outside, temporary_ / "gameData", error);
             return !error;
         }},
    };
    for (const Case& c : cases) {
        if (!c.plant()) continue;
        EXPECT_EQ(pathOf(computeDataFolder()), temporary_ / "gameData-2") << c.label;
        EXPECT_TRUE(fs::is_empty(outside)) << c.label;
        // The claim is given up before its folder is deleted, and both names are cleared so that
        // the next case finds gameData free. For a link, remove deletes the link and leaves its
        // target alone.
        releaseDataFolderForTesting();
        fs::remove(temporary_ / "gameData");
        fs::remove_all(temporary_ / "gameData-2");
    }
}

}  // namespace
