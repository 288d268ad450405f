/*
 * Checks how command line arguments become launch settings: the logging flag, the start document,
 * its content root and the start URL. The fixture makes real files and moves the current directory
 * among them, because a document counts only if it exists. Tests go through read(), which builds
 * fresh settings and adds the program name. Escaping of file names and the choice of the data
 * folder, which follows the temporary folder, are tested on their own.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "shell/launch_settings.h"
#include "base/os.h"
#include "base/text.h"
#include "unit/support/environment.h"
#include "unit/support/log_fixture.h"

namespace {

// The URL expected whenever no start document was accepted.
const std::u16string kDefaultStartUrl = std::u16string(contentOrigin) + u"game.html";

// A folder of real files for the start-document rules; the current directory
// is moved into it so relative names resolve there.
class LaunchSettingsTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        // The temporary path may contain symbolic links. Resolving them first lets the paths built
        // here equal those the settings derive from the current directory.
        folder_ = fs::canonical(temporary_);
        for (const char* name : {"test.html", "other.htm", "CAPS.HTML", "caps2.HTM", "page.xhtml", "page.html5",
                                 "my game.html", "a+b.htm", "notes.txt"})
            std::ofstream(folder_ / name) << "<p>";
        // A folder whose name ends like a document, for the rule on what counts as existing.
        fs::create_directory(folder_ / "folder.html");
        savedDirectory_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override {
        // The current directory belongs to the whole process, so it goes back before the base
        // fixture's teardown; Windows refuses to delete a folder that is still current.
        fs::current_path(savedDirectory_);
        TemporaryFolderTest::TearDown();
    }

    LaunchSettings read(std::vector<std::u16string> arguments, bool loggingDefault = false) {
        LaunchSettings settings;
        settings.loggingDefault = loggingDefault;
        settings.loggingEnabled = !loggingDefault;  // readArguments must reset it
        // The first entry is the program's own name, as in a real argument list, so the arguments
        // under test start at index 1.
        arguments.insert(arguments.begin(), u"quillora");
        readArguments(settings, &arguments);
        return settings;
    }
    std::u16string inFolder(const char* name) const { return (folder_ / name).u16string(); }

    fs::path folder_;
    fs::path savedDirectory_;
};

TEST_F(LaunchSettingsTest, NoArgumentsGiveTheEmbeddedGame) {
    // notes.txt does exist in the folder, so it is its ending that rules it out, not a missing
    // file.
    for (const LaunchSettings& settings : {read({}), read({u"unknown", u"--verbose", u"notes.txt"})}) {
        EXPECT_FALSE(settings.loggingEnabled);
        EXPECT_TRUE(settings.startDocument.empty());
        EXPECT_TRUE(settings.contentRoot.empty());
        EXPECT_EQ(settings.startUrl, kDefaultStartUrl);
    }
    EXPECT_TRUE(read({}, true).loggingEnabled);
    EXPECT_FALSE(read({u"--nolog"}, true).loggingEnabled);
}

TEST_F(LaunchSettingsTest, AListThatCouldNotBeSplitReadsNothing) {
    LaunchSettings settings;
    settings.loggingDefault = true;
    settings.loggingEnabled = false;
    // A null list is allowed: logging still returns to its default, here from false to true, and
    // the start URL is still filled in.
    readArguments(settings, nullptr);
    EXPECT_TRUE(settings.loggingEnabled);
    EXPECT_TRUE(settings.startDocument.empty());
    EXPECT_EQ(settings.startUrl, kDefaultStartUrl);
}

TEST_F(LaunchSettingsTest, LoggingSwitches) {
    // One --nolog outweighs every enabling switch, before or after it. Switches match as whole
    // words regardless of case, so a stray space, an equals sign or the wrong number of dashes
    // turns them into unknown arguments.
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

TEST_F(LaunchSettingsTest, StartDocumentRules) {
    // The last acceptable name wins, and an unacceptable one after it does not undo it: other.htm
    // survives missing.html. A folder passes because existence is checked, not the kind of entry.
    // Names with dots are resolved, so folder.html/../test.html ends as test.html in the root.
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
        {{u"folder.html"}, "folder.html"},
        {{u"./test.html"}, "test.html"},
        {{u"folder.html/../test.html"}, "test.html"},
    };
    for (const auto& c : cases) {
        const LaunchSettings settings = read(c.arguments);
        const std::string label = toUtf8(c.arguments.front());
        if (!c.document) {
            EXPECT_TRUE(settings.startDocument.empty()) << label;
            EXPECT_TRUE(settings.contentRoot.empty()) << label;
            EXPECT_EQ(settings.startUrl, kDefaultStartUrl) << label;
            continue;
        }
        EXPECT_EQ(pathOf(settings.startDocument), folder_ / c.document) << label;
        EXPECT_EQ(pathOf(settings.contentRoot), folder_) << label;
        EXPECT_EQ(settings.startUrl, std::u16string(contentOrigin) + fs::path(c.document).u16string()) << label;
    }
}

TEST_F(LaunchSettingsTest, AbsoluteNamesAndEscapedStartUrls) {
    // Only the file name enters the URL, since its folder becomes the content root; a space turns
    // into %20 and a plus into %2B.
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
    // Each level adds nine characters, separator included, so 40 levels add 360 and are enough to
    // cross the limit from any starting folder. The loop stops at the first rejected path.
    for (int depth = 0; depth < 40 && firstRejected.empty(); ++depth) {
        folder /= "abcdefgh";
        std::error_code error;
        fs::create_directory(folder, error);
        const fs::path document = folder / "x.html";
        if (!error) std::ofstream(document) << "<p>";
        // A file system's refusal excuses the test only beyond the limit and after at least one
        // accepted path; a refusal within the limit is a failure.
        if (error || !fs::exists(document)) {
            // Some file systems (Windows without long paths) cannot hold it.
            if (lastAccepted.empty() || document.u16string().size() <= kMaxPathChars) FAIL() << "cannot create";
            GTEST_SKIP() << "cannot create a document path beyond 259 characters here";
        }
        const std::u16string text = document.u16string();
        const LaunchSettings settings = read({text});
        // The limit itself still fits: a path of exactly kMaxPathChars characters is accepted.
        if (text.size() <= kMaxPathChars) {
            EXPECT_EQ(settings.startDocument, text);
            lastAccepted = text;
        } else {
            EXPECT_TRUE(settings.startDocument.empty()) << text.size();
            EXPECT_EQ(settings.startUrl, kDefaultStartUrl);
            firstRejected = text;
        }
    }
    // Both must be set, which shows that the loop really passed from accepted to rejected.
    EXPECT_FALSE(lastAccepted.empty());
    EXPECT_FALSE(firstRejected.empty());
}

TEST(EscapeFileName, PercentEncodesEveryByteButUnreservedAscii) {
    // Escaping works on UTF-8 bytes, not on characters: U+00FC becomes the two bytes C3 BC, and a
    // surrogate pair becomes four bytes. A lone surrogate has no UTF-8 form and is replaced by
    // U+FFFD, hence EF BF BD. The NUL is built by count because a literal would end at it.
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
    // Joined without a separator, so temporaryFolder() has to end in one; the parent check below
    // confirms that the folder lies inside it.
    EXPECT_EQ(folder, temporaryFolder() + u"gameData");
    EXPECT_TRUE(fs::equivalent(pathOf(folder).parent_path(), temporary_));
    EXPECT_EQ(computeDataFolder(), folder);

    // A temporary folder whose data folder would not fit in 259 characters.
    std::u16string longFolder = folder_.u16string() + kPathSeparator + std::u16string(260, u'x');
    // The last component alone has 260 characters, so the result is too long wherever the test
    // folder lies. The answer must then be empty, not a shortened path.
    pointTemporaryFolderAt(pathOf(longFolder));
    EXPECT_TRUE(computeDataFolder().empty());
}

} // namespace
