// The shell's temporary folder on Linux is one only the user can write, and
// what another user plants in a shared one is never used. Run as root, the
// "other user" is uid 65534 (chown).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/command_line.h"
#include "base/os.h"
#include "base/text.h"
#include "unit/support/log_fixture.h"

namespace {

constexpr uid_t kOtherUser = 65534;

// lstat does not follow links, so a planted link is judged as a link and not as the folder it
// points to. If the call fails the struct stays zeroed, and a mode of 0 is no folder.
struct stat statOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

// Holds only for a real folder of the effective user with exactly 0700 among its permission bits:
// 0755, a link or a missing path all give false.
bool isPrivateFolderOfOurs(const fs::path& path) {
    const struct stat info = statOf(path);
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

// Only root may give a file away like this. A failed assertion returns from this helper alone; the
// calling test goes on.
void makeForeign(const fs::path& path, mode_t mode) {
    ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Gives each test a shared folder as the temporary folder and a cache folder as the next place to
// fall back to. HOME and XDG_RUNTIME_DIR are unset, so that no folder of the real user is picked.
class TemporaryFolderLinux : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to stand in for another user";
        // The values are copied into strings before the environment changes, since the pointer
        // getenv returns need not outlive a setenv or unsetenv.
        for (const char* name : {"XDG_CACHE_HOME", "HOME", "XDG_RUNTIME_DIR"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        ::unsetenv("XDG_RUNTIME_DIR");
        shared_ = temporary_ / "shared";
        // The mode is set by chmod afterwards because the umask would cut one given at creation.
        // 01777 is open to all with the sticky bit, as /tmp usually is.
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
        ::unsetenv("XDG_RUNTIME_DIR");
        // Comes after both unsets, so a cache or runtime variable that was absent before the test
        // is absent again, and one that was present gets its old value back.
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
        TemporaryFolderTest::TearDown();
    }
    // The tests run as root, so this is quillora-0 in the shared folder.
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
             // The name is ours, only its mode is too open. The case still expects this folder,
             // and the check for exactly 0700 below shows that it was closed to others before use.
             fs::create_directory(privateName());
             ::chmod(privateName().c_str(), 0777);
         },
         true, false},
        {"another user's folder",
         [&] {
             // Open to everyone, so being able to write there proves nothing: it is the owner that
             // rules the folder out.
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
        // The folder comes with a separator at its end, and parent_path() takes off just that:
        // shared/quillora-0/ becomes shared/quillora-0, whose own parent must then be the shared
        // folder.
        const fs::path chosen = pathOf(temporaryFolder(&note)).parent_path();
        EXPECT_EQ(chosen.parent_path(), shared_) << c.label;
        if (c.usesPrivateName)
            EXPECT_EQ(chosen, privateName()) << c.label;
        else
            EXPECT_TRUE(chosen.filename().string().starts_with(privateName().filename().string() + "-")) << c.label;
        EXPECT_TRUE(isPrivateFolderOfOurs(chosen)) << c.label;
        EXPECT_EQ(!note.empty(), c.noted) << c.label << ": " << toUtf8(note);
        // Nothing may have been written through the planted link.
        EXPECT_TRUE(fs::is_empty(outside)) << c.label;
        // The next case needs the name free again. remove_all deletes a link itself and leaves its
        // target alone.
        for (const auto& entry : fs::directory_iterator(shared_)) fs::remove_all(entry.path());
    }
}

// Without the sticky bit, whoever may write to a folder can rename or delete what others keep in
// it, and its owner always can, so a private subfolder would not help here. XDG_RUNTIME_DIR is
// unset, which makes the cache folder the next place.
TEST_F(TemporaryFolderLinux, AnotherUsersFolderIsLeftForTheNextPlace) {
    const struct {
        const char* label;
        mode_t mode;
    } cases[] = {{"open to all, not sticky", 0777}, {"closed", 0755}};
    for (const auto& c : cases) {
        makeForeign(shared_, c.mode);
        std::u16string note;
        // Appending an empty name adds the separator at the end; paths compare by their parts, so
        // without it the two would differ.
        EXPECT_EQ(pathOf(temporaryFolder(&note)), cache_ / "") << c.label;
        EXPECT_NE(toUtf8(note).find("another user's"), std::string::npos) << c.label << ": " << toUtf8(note);
        EXPECT_TRUE(fs::is_empty(shared_)) << c.label;
    }
}

// A tmpfs of its own at a path, unmounted when the case ends.
class Mounted {
public:
    // A failed mount is only recorded, for the caller to ask about with mounted(). Build the
    // object in place: a copy would carry mounted_ along and unmount the path as soon as either of
    // the two is destroyed.
    Mounted(const fs::path& at, const char* options, unsigned long flags = 0) : at_(at) {
        fs::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", flags, options) == 0;
    }
    ~Mounted() {
        // A lazy unmount takes the folder out of the tree at once, even if a file in it is still
        // open.
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

// One chain for every reason the temporary folder cannot be used; each later
// place is checked as the first.
TEST_F(TemporaryFolderLinux, EveryUnusableTemporaryFolderFallsToTheNextOfTheChain) {
    const fs::path runtime = temporary_ / "runtime";
    const fs::path home = temporary_ / "home";
    const fs::path file = temporary_ / "a-file";
    std::ofstream(file) << "x";
    // The last place lies outside temporary_, in the real /tmp. As that is a shared folder, the
    // private subfolder is expected there too.
    const fs::path sharedTmp = fs::path("/tmp") / ("quillora-" + std::to_string(::geteuid()));
    struct Case {
        const char* label;
        std::function<std::optional<Mounted>()> prepare;  // a mount that failed: the case is skipped
        const char* tmpdir;                               // relative to temporary_; nullptr: unset
        bool runtimeSet, cacheSet, homeSet;
        fs::path expected;
    };
    // An empty optional means that no mount was wanted, which is not the same as one that failed:
    // such a case runs.
    const auto none = [] { return std::optional<Mounted>(); };
    const Case cases[] = {
        {"TMPDIR is a file", none, "a-file", true, true, true, runtime},
        {"TMPDIR's parent is missing", none, "missing/tmp", true, true, true, runtime},
        {"TMPDIR is another user's",
         [&] {
             fs::create_directories(temporary_ / "foreign");
             makeForeign(temporary_ / "foreign", 0755);
             return std::optional<Mounted>();
         },
         "foreign", true, true, true, runtime},
        {"TMPDIR is read-only",
         [&] { return std::optional<Mounted>(std::in_place, temporary_ / "ro", "mode=0700", MS_RDONLY); }, "ro", true,
         true, true, runtime},
        {"TMPDIR is full",
         [&] { return std::optional<Mounted>(std::in_place, temporary_ / "full", "size=64k,mode=0700"); }, "full", true,
         true, true, runtime},
        {"no XDG_RUNTIME_DIR", none, "a-file", false, true, true, cache_},
        {"no XDG_CACHE_HOME", none, "a-file", false, false, true, home / ".cache"},
        {"TMPDIR unset and HOME unusable", none, nullptr, false, false, false, sharedTmp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Lives until the end of the loop body, so the folder is still mounted during the call and
        // is gone before the next case.
        std::optional<Mounted> mount = c.prepare();
        if (mount && !mount->mounted()) {
            std::printf("skipped %s: no tmpfs can be mounted here\n", c.label);
            continue;
        }
        fs::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        // Its .cache is left out on purpose: the case that expects it needs temporaryFolder to
        // create it, with mode 0700.
        fs::create_directories(home);
        if (c.tmpdir)
            ::setenv("TMPDIR", (temporary_ / c.tmpdir).c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        const auto put = [](const char* name, bool set, const fs::path& value) {
            if (set)
                ::setenv(name, value.c_str(), 1);
            else
                ::unsetenv(name);
        };
        put("XDG_RUNTIME_DIR", c.runtimeSet, runtime);
        put("XDG_CACHE_HOME", c.cacheSet, cache_);
        // A case without a usable HOME still sets it, to a plain file, below which no folder can
        // be made.
        put("HOME", c.homeSet, c.homeSet ? home : file);
        std::u16string note;
        EXPECT_EQ(pathOf(temporaryFolder(&note)), c.expected / "");
        // The cache folder is let off because SetUp made it with whatever mode the umask left; the
        // other expected places must be private.
        EXPECT_TRUE(isPrivateFolderOfOurs(c.expected) || c.expected == cache_);
        if (c.tmpdir) {
            EXPECT_NE(toUtf8(note).find("$TMPDIR"), std::string::npos) << toUtf8(note);
        }
        EXPECT_FALSE(fs::exists(home / ".config")) << "nothing outside the chain";
        fs::remove_all(runtime);
        fs::remove_all(home);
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
    // The private subfolder itself stays, because the cases below plant their items in it.
    fs::remove_all(privateName() / "gameData");

    const fs::path victim = temporary_ / "victim";
    std::ofstream(victim) << "victim";
    const struct {
        const char* label;
        std::function<void()> plant;
    } cases[] = {
        {"another user's data folder",
         [&] {
             // The mode is the one a folder of ours would have, so only the owner tells them
             // apart.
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
        // A planted item is passed over, not replaced. A bad lock file alone is enough for that:
        // in the last two cases no gameData folder exists, and the name is still given up.
        EXPECT_EQ(pathOf(computeDataFolder()), privateName() / "gameData-2") << c.label;
        EXPECT_EQ(readFileBytes(victim), "victim") << c.label;
        // The six bytes of "victim" must survive: opening the lock through the link with
        // truncation, or writing to it, would change them.
        EXPECT_EQ(statOf(victim).st_size, 6) << c.label;
        releaseDataFolderForTesting();
        for (const auto& entry : fs::directory_iterator(privateName())) fs::remove_all(entry.path());
    }
}

}  // namespace

// The program's folder takes its logs only when it is the user's own: for
// root, the system's program folders are not.
TEST_F(TemporaryFolderLinux, OnlyTheUsersOwnProgramFolderTakesItsLogs) {
    fs::create_directories(temporary_ / "mine");
    fs::create_directories(temporary_ / "theirs");
    makeForeign(temporary_ / "theirs", 0777);
    // Root owns /usr/bin, /opt and / as well, so the owner alone cannot tell these from "mine".
    const struct {
        fs::path folder;
        bool own;
    } cases[] = {
        {temporary_ / "mine", true},
        {temporary_ / "theirs", false},
        {"/usr/bin", false},
        {"/usr/games", false},
        {"/usr/local/games", false},
        {"/opt", false},
        {"/", false},
        {temporary_ / "missing", false},
    };
    for (const auto& c : cases) EXPECT_EQ(programFolderIsUsersOwn(fromUtf8(c.folder.string())), c.own) << c.folder;
}
