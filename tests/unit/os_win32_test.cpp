// The Windows side of the OS layer against the real kernel32, shell32 and
// shlwapi (under Wine in the cross build).
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "base/os.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace {

// Both character types are 16 bits wide on Windows, so the text is viewed in place without a copy.
// The pointer is good only while the string lives and stays unchanged.
const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}
std::u16string textOf(const fs::path& path) {
    const std::wstring w = path.wstring();
    return std::u16string(w.begin(), w.end());
}

class Win32Os : public ::testing::Test {
protected:
    // Draws random names until one is free, so a folder left by another run is never reused.
    void SetUp() override {
        std::random_device random;
        do {
            folder_ = fs::temp_directory_path() / ("quillora-os-" + std::to_string(random()));
        } while (fs::exists(folder_));
        fs::create_directories(folder_);
    }
    // The error_code overload does not throw for a file system error, so a folder that cannot be
    // removed does not fail the test.
    void TearDown() override {
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    std::u16string at(std::u16string_view name) const { return textOf(folder_) + u"\\" + std::u16string(name); }

    fs::path folder_;
};

// A second handle on the same file, the way another process would open it.
bool canOpen(const std::u16string& path, DWORD access) {
    // This handle shares reading, writing and deleting, so on an existing file a refusal points to
    // the share mode of the handle already open. OPEN_EXISTING keeps the probe from creating the
    // file it asks about.
    HANDLE file = ::CreateFileW(wide(path), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

TEST(Win32OsFacts, ProgramAndFoldersComeFromTheSystem) {
    const std::u16string exe = executablePath();
    EXPECT_TRUE(endsWithIgnoreCase(exe, u"\\quillora_tests.exe")) << toUtf8(exe);
    EXPECT_TRUE(pathExists(exe));
    EXPECT_FALSE(isFolder(exe));

    const std::u16string temporary = temporaryFolder();
    ASSERT_FALSE(temporary.empty());
    // The closing backslash lets a file name be appended directly.
    EXPECT_EQ(temporary.back(), u'\\');
    EXPECT_TRUE(isFolder(temporary));

    const auto arguments = commandLineArguments();
    ASSERT_TRUE(arguments);
    ASSERT_FALSE(arguments->empty());
    EXPECT_TRUE(endsWithIgnoreCase((*arguments)[0], u"quillora_tests.exe"));
}

TEST(Win32OsFacts, AbsolutePathsFitInTheBuffer) {
    wchar_t current[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, current);
    std::u16string here(reinterpret_cast<const char16_t*>(current));
    // The current directory ends in a backslash only at the root of a drive; elsewhere one is
    // added before the name.
    if (here.back() != u'\\') here += u'\\';
    EXPECT_EQ(absolutePath(u"page.html"), here + u"page.html");
    EXPECT_EQ(absolutePath(u"C:\\a\\..\\b\\c.htm"), u"C:\\b\\c.htm");
    // 259 characters of text fit, 260 do not.
    const std::u16string longest = u"C:\\" + std::u16string(256, u'a');
    EXPECT_EQ(absolutePath(longest), longest);
    // MAX_PATH is 260 including the terminating null. One character too many gives an empty
    // string, not a shortened path that would name another file.
    EXPECT_EQ(absolutePath(longest + u"a"), u"");
}

TEST(Win32OsFacts, PathPartsUseTheBackslash) {
    // The extension is looked for in the last part only, so the dot in C:\dev.d\noext does not
    // count, and name.tar.gz gives just .gz. A path without a backslash has an empty parent.
    const struct {
        std::u16string_view path, parent, name, extension;
    } cases[] = {
        {u"C:\\dev\\web\\test.html", u"C:\\dev\\web", u"test.html", u".html"},
        {u"C:\\dev\\my game.HTM", u"C:\\dev", u"my game.HTM", u".HTM"},
        {u"C:\\dev.d\\noext", u"C:\\dev.d", u"noext", u""},
        {u"name.tar.gz", u"", u"name.tar.gz", u".gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.path));
        EXPECT_EQ(parentPath(c.path), c.parent);
        EXPECT_EQ(fileNameOf(c.path), c.name);
        EXPECT_EQ(extensionOf(c.path), c.extension);
    }
}

TEST_F(Win32Os, FoldersAreMadeOneLevelAndRemovedWithEverythingInside) {
    // The parent does not exist yet, so this call creates nothing; the same call succeeds further
    // down once a has been made.
    createFolder(at(u"a\\b"));
    EXPECT_FALSE(pathExists(at(u"a"))) << "one level only";
    createFolder(at(u"a"));
    createFolder(at(u"a\\b"));
    EXPECT_TRUE(isFolder(at(u"a\\b")));

    std::ofstream(folder_ / "a" / "b" / "deep.txt") << "x";
    std::ofstream(folder_ / "a" / "top.txt") << "x";
    // Windows refuses to delete a file while it carries the read-only attribute, so the tree can
    // only go if removeTree deals with that first.
    const std::u16string readOnly = at(u"a\\read-only.txt");
    std::ofstream(folder_ / "a" / "read-only.txt") << "x";
    ::SetFileAttributesW(wide(readOnly), FILE_ATTRIBUTE_READONLY);

    removeTree(at(u"a"));
    EXPECT_FALSE(pathExists(at(u"a")));
    EXPECT_TRUE(isFolder(textOf(folder_))) << "only the tree itself goes";
    removeTree(at(u"never-was"));  // silent
}

TEST_F(Win32Os, ReplacedFileIsReadableButNotWritableByOthersWhileOpen) {
    const std::u16string path = at(u"session.log");
    // The old text is longer than the new one, so a file opened without being truncated would show
    // its tail after the three new bytes.
    std::ofstream(folder_ / "session.log") << "an earlier run's longer text";
    {
        // The inner block ends the file's life before it is read back; the last check, that
        // writing is possible again, depends on this too.
        OutputFile file = OutputFile::createOrReplace(path);
        ASSERT_TRUE(file.valid());
        EXPECT_TRUE(file.write("new", 3));
        EXPECT_TRUE(canOpen(path, GENERIC_READ));
        EXPECT_FALSE(canOpen(path, GENERIC_WRITE));
    }
    std::ifstream in(folder_ / "session.log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "new");
    EXPECT_TRUE(canOpen(path, GENERIC_WRITE)) << "closing lets go";
}

TEST_F(Win32Os, NewFileIsExclusiveAndNeverReplaces) {
    const std::u16string path = at(u"hash.frag");
    OutputFile first = OutputFile::createNew(path);
    ASSERT_TRUE(first.valid());
    // Stricter than createOrReplace: while a new file is open, even a reader is turned away.
    EXPECT_FALSE(canOpen(path, GENERIC_READ));
    EXPECT_TRUE(first.write("source", 6));
    first.close();
    EXPECT_FALSE(first.valid());
    // The first handle is closed by now, so it is the file's existence alone that makes this fail.
    // The size of 6 below shows that the attempt did not truncate it.
    EXPECT_FALSE(OutputFile::createNew(path).valid());
    EXPECT_EQ(fs::file_size(folder_ / "hash.frag"), 6u);
    // A missing parent folder is not created on the way.
    EXPECT_FALSE(OutputFile::createNew(at(u"missing\\x.frag")).valid());
}

}  // namespace
