// The shell's temporary folder on Linux is one only the user can write, and
// what another user plants in a shared one is never used. Run as root, the
// "other user" is uid 65534 (chown).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/command_line.h"
#include "base/os.h"
#include "base/text.h"
#include "unit/support/log_fixture.h"

namespace {

constexpr uid_t kOtherUser = 65534;

struct stat statOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

bool isPrivateFolderOfOurs(const fs::path& path) {
    const struct stat info = statOf(path);
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

void makeForeign(const fs::path& path, mode_t mode) {
    ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

class TemporaryFolderLinux : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to stand in for another user";
        for (const char* name : {"XDG_CACHE_HOME", "HOME"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        shared_ = temporary_ / "shared";
        fs::create_directories(shared_);
        ::chmod(shared_.c_str(), 01777);
        cache_ = temporary_ / "cache";
        fs::create_directories(cache_);
        ::setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
        ::unsetenv("HOME");
        pointTemporaryFolderAt(shared_);
    }
    void TearDown() override {
        ::unsetenv("XDG_CACHE_HOME");
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
        TemporaryFolderTest::TearDown();
    }
    fs::path privateName() const { return shared_ / ("quillora-" + std::to_string(::geteuid())); }

    fs::path shared_, cache_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(TemporaryFolderLinux, ASharedFolderGivesAPrivateSubfolderAndWhatIsPlantedIsNotUsed) {
    const fs::path outside = temporary_ / "outside";
    fs::create_directories(outside);
    const struct Case {
        const char* label;
        std::function<void()> plant;
        bool usesPrivateName;  // else a fresh quillora-<uid>-XXXXXX beside it
        bool noted;
    } cases[] = {
        {"nothing planted", [] {}, true, false},
        {"our own folder left open",
         [&] {
             fs::create_directory(privateName());
             ::chmod(privateName().c_str(), 0777);
         },
         true, false},
        {"another user's folder",
         [&] {
             fs::create_directory(privateName());
             makeForeign(privateName(), 0777);
         },
         false, true},
        {"a link to a folder", [&] { fs::create_directory_symlink(outside, privateName()); }, false, true},
        {"a file", [&] { std::ofstream(privateName()) << "x"; }, false, true},
    };
    for (const Case& c : cases) {
        c.plant();
        std::u16string note;
        const fs::path chosen = pathOf(temporaryFolder(&note)).parent_path();
        EXPECT_EQ(chosen.parent_path(), shared_) << c.label;
        if (c.usesPrivateName)
            EXPECT_EQ(chosen, privateName()) << c.label;
        else
            EXPECT_TRUE(chosen.filename().string().starts_with(privateName().filename().string() + "-")) << c.label;
        EXPECT_TRUE(isPrivateFolderOfOurs(chosen)) << c.label;
        EXPECT_EQ(!note.empty(), c.noted) << c.label << ": " << toUtf8(note);
        EXPECT_TRUE(fs::is_empty(outside)) << c.label;
        for (const auto& entry : fs::directory_iterator(shared_)) fs::remove_all(entry.path());
    }
}

TEST_F(TemporaryFolderLinux, AnotherUsersFolderIsLeftForTheNextPlace) {
    const struct {
        const char* label;
        mode_t mode;
    } cases[] = {{"open to all, not sticky", 0777}, {"closed", 0755}};
    for (const auto& c : cases) {
        makeForeign(shared_, c.mode);
        std::u16string note;
        EXPECT_EQ(pathOf(temporaryFolder(&note)), cache_ / "") << c.label;
        EXPECT_NE(toUtf8(note).find("another user's"), std::string::npos) << c.label << ": " << toUtf8(note);
        EXPECT_TRUE(fs::is_empty(shared_)) << c.label;
    }
}

// With TMPDIR shared and pre-filled by another user, the data folder lives
// in the private subfolder, and inside it nothing planted is used.
TEST_F(TemporaryFolderLinux, TheDataFolderIsPrivateAndNeverAPlantedOne) {
    fs::create_directory(shared_ / "gameData");
    makeForeign(shared_ / "gameData", 0777);
    EXPECT_EQ(pathOf(computeDataFolder()), privateName() / "gameData");
    EXPECT_TRUE(isPrivateFolderOfOurs(privateName() / "gameData"));
    EXPECT_TRUE(fs::is_empty(shared_ / "gameData"));
    releaseDataFolderForTesting();
    fs::remove_all(privateName() / "gameData");

    const fs::path victim = temporary_ / "victim";
    std::ofstream(victim) << "victim";
    const struct {
        const char* label;
        std::function<void()> plant;
    } cases[] = {
        {"another user's data folder",
         [&] {
             fs::create_directory(privateName() / "gameData");
             makeForeign(privateName() / "gameData", 0700);
         }},
        {"another user's lock file",
         [&] {
             std::ofstream(privateName() / "gameData.lock") << "";
             makeForeign(privateName() / "gameData.lock", 0666);
         }},
        {"a linked lock file", [&] { fs::create_symlink(victim, privateName() / "gameData.lock"); }},
    };
    for (const auto& c : cases) {
        c.plant();
        EXPECT_EQ(pathOf(computeDataFolder()), privateName() / "gameData-2") << c.label;
        EXPECT_EQ(readFileBytes(victim), "victim") << c.label;
        EXPECT_EQ(statOf(victim).st_size, 6) << c.label;
        releaseDataFolderForTesting();
        for (const auto& entry : fs::directory_iterator(privateName())) fs::remove_all(entry.path());
    }
}

}  // namespace
