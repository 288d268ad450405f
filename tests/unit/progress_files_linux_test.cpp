// The Linux side of the progress files: where the per-user folder is, and
// that saved progress is created for its owner only and never through links.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "shell/progress_files.h"
#include "shell/progress_store.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace {

// lstat looks at a link itself and not at its target. The mask leaves at most 07777, so the 0xFFFF
// of a failed call cannot equal a real mode.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0xFFFF;
}

// Puts a variable back as it was when the scope ends, so a changed environment does not reach
// later tests in the same process. The name is kept as a pointer and must outlive the object, as a
// string literal does.
class EnvironmentVariable {
public:
    explicit EnvironmentVariable(const char* name) : name_(name) {
        // The value is copied because a later setenv may invalidate the pointer from getenv. A
        // variable that was not set leaves saved_ without a value, which the destructor tells
        // apart from an empty one.
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~EnvironmentVariable() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A null value removes the variable, while "" sets it to empty. The folder test needs both.
    void set(const char* value) {
        if (value)
            ::setenv(name_, value, 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

class ProgressFilesLinux : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. A folder left by an
        // earlier process with the same id is removed first.
        root_ = fs::temp_directory_path() / ("quillora-progress-files-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code error;
        // The overload with an error code does not throw for a file that cannot be removed, so
        // cleaning up does not fail the test.
        fs::remove_all(root_, error);
    }
    fs::path root_;
};

}  // namespace

// An unset, empty or relative data home falls back to the home folder, and a slash at its end is
// not doubled. With neither usable the folder is empty.
TEST(ProgressFilesLinuxPlace, TheDataHomeFirstThenTheHomeFolder) {
    EnvironmentVariable data("XDG_DATA_HOME"), home("HOME");
    struct Case {
        // Null stands for a variable that is not set.
        const char* dataHome;
        const char* home;
        const char* expected;
    } const cases[] = {
        {"/data/home", "/home/player", "/data/home/quillora"},
        {"/data/home/", "/home/player", "/data/home/quillora"},
        {nullptr, "/home/player", "/home/player/.local/share/quillora"},
        {"", "/home/player", "/home/player/.local/share/quillora"},
        {"relative/data", "/home/player", "/home/player/.local/share/quillora"},  // only absolute paths count
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        data.set(c.dataHome);
        home.set(c.home);
        EXPECT_EQ(toUtf8(userProgressFolder()), c.expected)
            << (c.dataHome ? c.dataHome : "(unset)") << " / " << (c.home ? c.home : "(unset)");
    }
}

TEST_F(ProgressFilesLinux, SavedProgressIsTheOwnersAlone) {
    const fs::path browser = root_ / "gameData" / "Default" / "Local Storage" / "leveldb";
    fs::create_directories(browser);
    // The temporary stream closes at the end of the statement, so the five bytes are in the file
    // before the save reads it.
    std::ofstream(browser / "000003.log") << "level";
    // An existing progress folder that others could read is tightened.
    const fs::path progress = root_ / "share" / "quillora";
    fs::create_directories(progress);
    // The mode is set outright because the one create_directories gives depends on the umask. With
    // a strict umask the folder would be private already and the check would prove nothing.
    fs::permissions(progress, fs::perms(0755));

    ASSERT_EQ(saveStore(browser.u16string(), (progress / "localStorage").u16string()), StoreCopy::copied);
    EXPECT_EQ(modeOf(progress), 0700u);
    EXPECT_EQ(modeOf(progress / "localStorage"), 0700u);
    EXPECT_EQ(modeOf(progress / "localStorage" / "000003.log"), 0600u);
    EXPECT_EQ(modeOf(progress / "localStorage" / "quillora-store.list"), 0600u);

    // The browser's store made on restore is private too, parents included.
    fs::remove_all(root_ / "gameData");
    // gameData was removed just before, so the restore has to make each of the folders checked
    // below. root_ comes from SetUp and is not checked.
    ASSERT_EQ(restoreStore((progress / "localStorage").u16string(), browser.u16string()), StoreCopy::copied);
    for (const fs::path& folder : {root_ / "gameData", root_ / "gameData" / "Default", browser})
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
}

TEST_F(ProgressFilesLinux, LinksAreNeverFollowed) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path browser = root_ / "leveldb";
    fs::create_directories(browser);
    std::ofstream(browser / "000003.log") << "level";
    std::ofstream(elsewhere / "secret") << "not the game's";
    // The link leads to a readable regular file, so a copy that followed it would succeed and show
    // up in the saved store.
    fs::create_symlink(elsewhere / "secret", browser / "CURRENT");

    // A progress folder that is a link to another folder is refused.
    fs::create_directory_symlink(elsewhere, root_ / "quillora");
    // The link sits one level above the store's folder, so looking at the last part of the path
    // alone would not find it.
    EXPECT_EQ(saveStore(browser.u16string(), (root_ / "quillora" / "localStorage").u16string()), StoreCopy::failed);
    EXPECT_EQ(fs::directory_iterator(elsewhere)->path().filename(), "secret") << "nothing was written through it";
    // The link's target is a real folder, yet the call has to report failure for the link.
    EXPECT_FALSE(createPrivateFolder((root_ / "quillora").u16string()));

    // A linked file in the browser's store is left out of the copy.
    ASSERT_EQ(saveStore(browser.u16string(), (root_ / "real" / "localStorage").u16string()), StoreCopy::copied);
    EXPECT_TRUE(fs::exists(root_ / "real" / "localStorage" / "000003.log"));
    // symlink_status looks at the entry itself, so a link copied as a link would be noticed as
    // well.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "real" / "localStorage" / "CURRENT")));

    // A saved store whose listed file is a link is not whole.
    fs::create_symlink(elsewhere / "secret", root_ / "real" / "localStorage" / "CURRENT");
    // Replaces the list from the save with one that names both files. The sizes are right, 5 bytes
    // for "level" and 14 for the text behind the link, so the link is the only thing left that can
    // make the store damaged.
    std::ofstream(root_ / "real" / "localStorage" / "quillora-store.list", std::ios::trunc)
        << "quillora local storage 1\n5 000003.log\n14 CURRENT\nend\n";
    EXPECT_EQ(restoreStore((root_ / "real" / "localStorage").u16string(), (root_ / "fresh").u16string()),
              StoreCopy::damaged);
    // A refused restore must not leave even an empty target folder behind.
    EXPECT_FALSE(fs::exists(root_ / "fresh"));
}
