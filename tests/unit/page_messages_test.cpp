/*
 * Feeds message strings to handlePageMessage and compares the log entries, the files in the shader
 * folder and the growth of the shader count. A message is a capital letter and a line feed
 * followed by its content: L carries text for one log entry, S carries hash, stage, description
 * and source. An S message with acceptable names is saved as hash.stage and logged with that name;
 * with a bad name only its description is logged. The last test bypasses the messages and calls a
 * ShaderStore directly to reach its limits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "diagnostics/session_log.h"
#include "page/page_messages.h"
#include "base/text.h"
#include "unit/support/log_fixture.h"

namespace {

// Page messages with the log open in a fresh temporary folder. The shader
// store lives as long as the process, so every test sends hashes of its
// own and looks at how the count changes.
class PageMessages : public LogTest {
protected:
    // The base class prepares the folder before the log is opened in it. The count is taken last,
    // so newShaders() starts at 0 whatever earlier tests have saved.
    void SetUp() override {
        LogTest::SetUp();
        openLogIn(LogPlace::TemporaryFolder);
        ASSERT_TRUE(logActive());
        countBefore_ = shaderStore().uniqueCount();
    }
    std::uint32_t newShaders() const { return shaderStore().uniqueCount() - countBefore_; }
    fs::path shaders() const { return pathOf(shaderFolder()); }
    // A directory is listed in no fixed order, so the names are sorted for comparison. The
    // iterator throws if the folder is missing, so this needs an existing one.
    std::vector<std::string> shaderFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(shaders())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A hash no other test has used: eight lower-case hex digits.
    static std::u16string freshHash() {
        // One counter serves every test in the process: the first call gives 5eed0000, the next
        // 5eed0001.
        static std::atomic<unsigned> next {0x5eed0000};
        return formatBounded(16, u"%08x", next++);
    }
    static std::u16string shaderMessage(std::u16string_view hash, std::u16string_view stage,
                                        std::u16string_view description, std::u16string_view source) {
        // Joins the parts without checking them, so bad names can be sent as well. Hash abc, stage
        // vert, description d and source src give S, abc, vert, d and src on five lines.
        std::u16string message = u"S\n";
        message += hash;
        message += u'\n';
        message += stage;
        message += u'\n';
        message += description;
        message += u'\n';
        message += source;
        return message;
    }
    // The entry has two lines, the second indented by four spaces. The backslash is fixed text
    // here, not the separator of the platform.
    static std::string savedLine(std::u16string_view description, std::u16string_view name) {
        return toUtf8(description) + "\n    source -> shaders\\" + toUtf8(name);
    }

    std::uint32_t countBefore_ = 0;
};

TEST_F(PageMessages, IgnoresEverythingThatIsNotALogOrShaderMessage) {
    // The letter must be a capital with the line feed directly behind it, so L followed by a
    // carriage return fails. A shader message needs four line feeds; S with three is still
    // incomplete, even if every field is empty.
    const std::u16string ignored[] = {
        u"",
        u"exit",
        u"L",
        u"S",
        u"Lx",
        u"L\r\nx",
        u"X\nabc",
        u"l\ntext",
        u"s\nh\nvert\nd\nsrc",
        u"\nL\n",
        u"S\n",
        u"S\nabc",
        u"S\nabc\n",
        u"S\nabc\nvert",
        u"S\nabc\nvert\n",
        u"S\nabc\nvert\ndescription",
        u"S\n\n\n",
    };
    for (const std::u16string& message : ignored) handlePageMessage(message);
    EXPECT_TRUE(entryTexts().empty());
    EXPECT_TRUE(shaderFiles().empty());
    EXPECT_EQ(newShaders(), 0u);
}

TEST_F(PageMessages, LogMessagesBecomeOneEntryEach) {
    // Nothing after the line feed still makes an entry, an empty one. Later line feeds belong to
    // the text and do not split it.
    handlePageMessage(u"L\n");
    handlePageMessage(u"L\n[GL] context webgl2\n  renderer: SwiftShader");
    handlePageMessage(u"L\n[JS ERROR] at game.html:12");
    const std::vector<std::string> expected = {"", "[GL] context webgl2\n  renderer: SwiftShader",
                                               "[JS ERROR] at page:12"};
    EXPECT_EQ(entryTexts(), expected);
    EXPECT_EQ(newShaders(), 0u);
}

TEST_F(PageMessages, SavesEachShaderOnceAndLogsEveryTime) {
    const std::u16string hash = freshHash();
    const std::u16string source = u"#version 300 es\nprecision highp float;\n\nvoid main() {}\n";
    handlePageMessage(shaderMessage(hash, u"frag", u"[SHADER] frag 57 chars", source));
    // Hash and stage together identify a shader. This pair is known already, so the new source is
    // dropped while the new description is logged; the same hash with another stage, next, is a
    // new shader.
    handlePageMessage(shaderMessage(hash, u"frag", u"[SHADER] frag again", u"other source"));
    handlePageMessage(shaderMessage(hash, u"vert", u"[SHADER] vert", u"void main() {}"));

    EXPECT_EQ(newShaders(), 2u);
    const std::string frag = toUtf8(hash) + ".frag", vert = toUtf8(hash) + ".vert";
    EXPECT_EQ(shaderFiles(), (std::vector<std::string> {frag, vert}));
    EXPECT_EQ(readFileBytes(shaders() / frag), toUtf8(source));
    EXPECT_EQ(readFileBytes(shaders() / vert), "void main() {}");
    const std::vector<std::string> expected = {
        savedLine(u"[SHADER] frag 57 chars", hash + u".frag"),
        savedLine(u"[SHADER] frag again", hash + u".frag"),
        savedLine(u"[SHADER] vert", hash + u".vert"),
    };
    EXPECT_EQ(entryTexts(), expected);
}

TEST_F(PageMessages, SourceIsEverythingAfterTheThirdSeparator) {
    const std::u16string empty = freshHash(), wide = freshHash();
    // An empty source is valid and leaves a file of 0 bytes.
    handlePageMessage(shaderMessage(empty, u"wgsl", u"", u""));
    // The source opens with line feeds to show that splitting stops after the description.
    // Carriage returns and trailing line feeds must reach the file unchanged, and the surrogate
    // pair must become one UTF-8 character.
    const std::u16string source = u"\n\nline \u00fc\u20ac \U0001F600\r\n\n";
    handlePageMessage(shaderMessage(wide, u"frag", u"d", source));
    EXPECT_EQ(newShaders(), 2u);
    EXPECT_EQ(fs::file_size(shaders() / (toUtf8(empty) + ".wgsl")), 0u);
    EXPECT_EQ(readFileBytes(shaders() / (toUtf8(wide) + ".frag")), toUtf8(source));
    const std::vector<std::string> expected = {savedLine(u"", empty + u".wgsl"), savedLine(u"d", wide + u".frag")};
    EXPECT_EQ(entryTexts(), expected);
}

TEST_F(PageMessages, BadNamesLogTheDescriptionAlone) {
    const std::u16string longest(32, u'a');
    // Hash and stage become a file name, so separators, dots, colons, spaces and non-ASCII letters
    // are refused in them, as are empty parts and those over 32 characters. The entry with the
    // embedded null gives its length of 4, since the literal alone would end after ab.
    const std::u16string rejected[][2] = {
        {std::u16string(33, u'b'), u"frag"},
        {u"", u"frag"},
        {u"ab-12", u"frag"},
        {u"abc", u""},
        {u"abc", std::u16string(33, u'v')},
        {u"..", u"frag"},
        {u"abc", u"."},
        {u"..\\..\\x", u"frag"},
        {u"../../x", u"frag"},
        {u"abc", u"frag/../../x"},
        {u"C:", u"frag"},
        {u"ab c", u"frag"},
        {u"ab\u00e9", u"frag"},
        {u"ab\U0001F600", u"frag"},
        {std::u16string(u"ab\0c", 4), u"frag"},
    };
    for (const auto& [hash, stage] : rejected)
        handlePageMessage(shaderMessage(hash, stage, u"[SHADER] rejected", u"x"));
    EXPECT_EQ(newShaders(), 0u);
    EXPECT_TRUE(shaderFiles().empty());
    // Nothing appeared beside the shader folder or in the temporary folder.
    std::size_t besideLog = 0;
    for (const auto& entry : fs::recursive_directory_iterator(temporary_)) {
        (void)entry;
        ++besideLog;
    }
    EXPECT_EQ(besideLog, 3u);  // <exe>_logs, its log file, its shaders folder
    const std::vector<std::string> texts = entryTexts();
    ASSERT_EQ(texts.size(), std::size(rejected));
    for (const std::string& text : texts) EXPECT_EQ(text, "[SHADER] rejected");

    // The accepted counterpart: exactly 32 characters, and a stage mixing capitals, small letters
    // and a digit.
    handlePageMessage(shaderMessage(longest, u"Vert9", u"ok", u"x"));
    EXPECT_EQ(newShaders(), 1u);
    EXPECT_EQ(shaderFiles(), std::vector<std::string> {toUtf8(longest) + ".Vert9"});
}

TEST_F(PageMessages, AnExistingFileIsKeptButCounted) {
    const std::u16string hash = freshHash();
    const fs::path file = shaders() / (toUtf8(hash) + ".frag");
    // Placed before the message arrives. The store counts shaders it has not met before, not files
    // it wrote, so the count rises although the old content stays.
    std::ofstream(file, std::ios::binary) << "from an earlier run";
    handlePageMessage(shaderMessage(hash, u"frag", u"d", u"new source"));
    EXPECT_EQ(newShaders(), 1u);
    EXPECT_EQ(readFileBytes(file), "from an earlier run");
    EXPECT_EQ(entryTexts(), std::vector<std::string> {savedLine(u"d", hash + u".frag")});
}

TEST_F(PageMessages, NamesDifferingInCaseCountTwice) {
    // substr(6) cuts off the small-letter prefix, so the two hashes differ in the case of those
    // six letters only.
    const std::u16string lower = u"c0ffee" + freshHash(), upper = u"C0FFEE" + lower.substr(6);
    handlePageMessage(shaderMessage(lower, u"frag", u"d", u"a"));
    handlePageMessage(shaderMessage(upper, u"frag", u"d", u"b"));
    EXPECT_EQ(newShaders(), 2u);
    // Holds on either kind of file system: where case is ignored, the second name meets an
    // existing file, which is kept; elsewhere it gets a file of its own.
    EXPECT_EQ(readFileBytes(shaders() / (toUtf8(lower) + ".frag")), "a");
}

TEST_F(PageMessages, AMissingShaderFolderLosesTheFileOnly) {
    // The folder is not made again for the save. Count and log entry come out as if the file had
    // been written.
    fs::remove_all(shaders());
    const std::u16string hash = freshHash();
    handlePageMessage(shaderMessage(hash, u"frag", u"d", u"src"));
    EXPECT_EQ(newShaders(), 1u);
    EXPECT_FALSE(fs::exists(shaders()));
    EXPECT_EQ(entryTexts(), std::vector<std::string> {savedLine(u"d", hash + u".frag")});
}

}  // namespace

TEST_F(PageMessages, AHostilePageFillsNeitherTheDiskNorTheShaderFolder) {
    ShaderStore store;  // a store of its own: the bounds are per run
    // Each x is one byte in UTF-8, so this source is exactly as large as a file may be, and one
    // more x is too much.
    const std::u16string atBound(kMaxShaderFileBytes, u'x');
    store.saveShader(u"aaaa0001", u"frag", u"at the bound", atBound);
    store.saveShader(u"aaaa0002", u"frag", u"one byte over", atBound + u"x");
    // 3 UTF-8 bytes each: a third of the bound in characters is just over it in bytes.
    store.saveShader(u"aaaa0003", u"frag", u"over in bytes", std::u16string(kMaxShaderFileBytes / 3 + 1, u'\u20ac'));
    EXPECT_EQ(fs::file_size(shaders() / "aaaa0001.frag"), kMaxShaderFileBytes);
    EXPECT_FALSE(fs::exists(shaders() / "aaaa0002.frag"));
    EXPECT_FALSE(fs::exists(shaders() / "aaaa0003.frag"));

    // Adds kMaxShaderFilesPerRun + 9 shaders with hashes from b0000001 on. One file exists from
    // above, so the last ten find the folder full.
    for (std::size_t i = 1; i < kMaxShaderFilesPerRun + 10; ++i)
        store.saveShader(formatBounded(16, u"b%07x", static_cast<unsigned>(i)), u"vert", u"d", u"void main(){}");
    EXPECT_EQ(shaderFiles().size(), kMaxShaderFilesPerRun);
    // The three sources above plus the loop's kMaxShaderFilesPerRun + 9 make the 12 extra; shaders
    // without a file count too.
    EXPECT_EQ(store.uniqueCount(), kMaxShaderFilesPerRun + 12);

    // The notice appears once, although two sources were too large and ten more came after the
    // last file allowed. It accounts for the extra 1 in the total below.
    const std::vector<std::string> texts = entryTexts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.rfind("[PAGE] shader files bounded", 0) == 0; }),
              1);
    // Every shader is still logged and counted, within the bound or not.
    EXPECT_EQ(texts.size(), 1 + kMaxShaderFilesPerRun + 12);
}
