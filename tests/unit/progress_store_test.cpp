// The saved progress store against real files: a save and a restore copy the
// browser's storage files byte for byte, a new save replaces the old one
// whole, and a saved store that is not whole is never put back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "base/os.h"
#include "shell/progress_files.h"
#include "shell/progress_store.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

std::u16string textOf(const fs::path& path) {
    return path.u16string();
}

void writeFiles(const fs::path& folder, const Files& files) {
    fs::create_directories(folder);
    for (const auto& [name, bytes] : files) std::ofstream(folder / name, std::ios::binary) << bytes;
}

// Every entry of a folder: regular files with their bytes, anything else
// marked as such.
Files readFiles(const fs::path& folder) {
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file()) {
            files[name] = "<not a file>";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        files[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

const Files kStore = {
    {"CURRENT", "MANIFEST-000001\n"},
    {"LOCK", ""},
    {"000003.log", std::string("\x01\x00\xff binary \r\n\x1a", 15)},
    {"MANIFEST-000001", std::string(70000, 'm')},  // more than one copy buffer
};

class ProgressStore : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        do {
            root_ = fs::temp_directory_path() / ("quillora-progress-" + std::to_string(random()));
        } while (fs::exists(root_));
        fs::create_directories(root_);
        browser_ = root_ / "gameData" / "Default" / "Local Storage" / "leveldb";
        saved_ = root_ / "progress" / "localStorage";
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    StoreCopy save() { return saveStore(textOf(browser_), textOf(saved_)); }
    StoreCopy restore() { return restoreStore(textOf(saved_), textOf(browser_)); }

    fs::path root_, browser_, saved_;
};

}  // namespace

TEST_F(ProgressStore, SavesTheFilesWithTheirListAndPutsThemBackByteForByte) {
    writeFiles(browser_, kStore);
    ASSERT_EQ(save(), StoreCopy::copied);

    Files saved = readFiles(saved_);
    ASSERT_EQ(saved.count("quillora-store.list"), 1u);
    const std::string list = saved["quillora-store.list"];
    EXPECT_EQ(list.rfind("quillora local storage 1\n", 0), 0u) << list;
    EXPECT_NE(list.find("\n70000 MANIFEST-000001\n"), std::string::npos) << list;
    EXPECT_NE(list.find("\n0 LOCK\n"), std::string::npos) << list;
    EXPECT_EQ(list.substr(list.size() - 4), "end\n");
    saved.erase("quillora-store.list");
    EXPECT_EQ(saved, kStore);
    // Only the saved store sits in the progress folder: no staging left.
    EXPECT_EQ(readFiles(saved_.parent_path()), (Files {{"localStorage", "<not a file>"}}));

    fs::remove_all(root_ / "gameData");
    ASSERT_EQ(restore(), StoreCopy::copied);
    EXPECT_EQ(readFiles(browser_), kStore);
    EXPECT_EQ(readFiles(saved_).size(), kStore.size() + 1) << "the saved store stays for the next run";
}

// The run's changes go beside the browser's files: unlisted, never copied
// into the browser's store, and gone with the next save that has none.
TEST_F(ProgressStore, ChangesAreSavedBesideTheFilesAndNeverPutIntoTheBrowsersStore) {
    writeFiles(browser_, kStore);
    const std::string changes = "quillora local storage changes 1\nend\n";
    ASSERT_EQ(saveStore(textOf(browser_), textOf(saved_), {}, changes), StoreCopy::copied);
    Files saved = readFiles(saved_);
    EXPECT_EQ(saved["quillora-store.changes"], changes);
    EXPECT_EQ(saved["quillora-store.list"].find("quillora-store.changes"), std::string::npos);

    fs::remove_all(root_ / "gameData");
    ASSERT_EQ(restore(), StoreCopy::copied);
    EXPECT_EQ(readFiles(browser_), kStore);
    // A list cut short is repaired from the files there, ours left out.
    const fs::path list = saved_ / "quillora-store.list";
    fs::resize_file(list, fs::file_size(list) - 4);
    fs::remove_all(root_ / "gameData");
    ASSERT_EQ(restore(), StoreCopy::repaired);
    EXPECT_EQ(readFiles(browser_), kStore);

    ASSERT_EQ(save(), StoreCopy::copied);
    EXPECT_EQ(readFiles(saved_).count("quillora-store.changes"), 0u);
}

TEST_F(ProgressStore, ANewSaveReplacesTheOldOneWhole) {
    writeFiles(browser_, kStore);
    ASSERT_EQ(save(), StoreCopy::copied);
    fs::remove_all(browser_);
    const Files later = {{"CURRENT", "MANIFEST-000004\n"}, {"000005.ldb", "newer"}};
    writeFiles(browser_, later);
    ASSERT_EQ(save(), StoreCopy::copied);

    fs::remove_all(root_ / "gameData");
    ASSERT_EQ(restore(), StoreCopy::copied);
    EXPECT_EQ(readFiles(browser_), later) << "no file of the older save is mixed in";
    EXPECT_EQ(readFiles(saved_.parent_path()).size(), 1u);
}

TEST_F(ProgressStore, NothingToSaveLeavesTheSavedStoreAsItWas) {
    writeFiles(browser_, kStore);
    ASSERT_EQ(save(), StoreCopy::copied);
    const Files before = readFiles(saved_);

    fs::remove_all(browser_);
    EXPECT_EQ(save(), StoreCopy::nothing) << "no store: a run that never reached the game";
    fs::create_directories(browser_ / "a subfolder");
    EXPECT_EQ(save(), StoreCopy::nothing) << "a store without files";
    EXPECT_EQ(readFiles(saved_), before);
}

// Saved stores a crash, a full disk or a stray hand could leave behind: none
// is put back, and the browser's store is not even started. One that is
// there but not whole is told apart from none at all: it is not to be
// replaced by a store that did not grow from it.
TEST_F(ProgressStore, ASavedStoreThatIsNotWholeGivesAFreshStart) {
    const std::string header = "quillora local storage 1\n";
    const std::string good = header + "16 CURRENT\n3 000003.log\nend\n";
    const Files store = {{"CURRENT", "MANIFEST-000001\n"}, {"000003.log", "abc"}};
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        StoreCopy result = StoreCopy::damaged;
    };
    const Case cases[] = {
        {"no saved store at all", [](const fs::path& saved) { fs::remove_all(saved); }, StoreCopy::nothing},
        {"only a staging folder, its saving cut short",
         [&](const fs::path& saved) {
             fs::remove_all(saved);
             writeFiles(saved.parent_path() / "localStorage.saving-4242", store);
         },
         StoreCopy::nothing},
        {"no list", [](const fs::path& saved) { fs::remove(saved / "quillora-store.list"); }},
        {"a list cut short whose lines do not match the files",
         [&](const fs::path& saved) {
             writeFiles(saved, {{"quillora-store.list", header + "16 CURRENT\n4 000003.log\n"}});
         }},
        {"a list cut to its header",
         [&](const fs::path& saved) {
             writeFiles(saved, {{"quillora-store.list", header}});
         }},
        {"an empty list",
         [](const fs::path& saved) {
             writeFiles(saved, {{"quillora-store.list", ""}});
         }},
        {"another header",
         [](const fs::path& saved) {
             writeFiles(saved, {{"quillora-store.list", "quillora local storage 2\n16 CURRENT\nend\n"}});
         }},
        {"a file shorter than listed",
         [](const fs::path& saved) {
             writeFiles(saved, {{"000003.log", "ab"}});
         }},
        {"a listed file missing", [](const fs::path& saved) { fs::remove(saved / "000003.log"); }},
        {"a listed name that leaves the folder",
         [&](const fs::path& saved) {
             writeFiles(saved, {{"quillora-store.list", header + "16 CURRENT\n3 ../000003.log\nend\n"}});
         }},
        {"a size that is no number",
         [&](const fs::path& saved) {
             writeFiles(saved, {{"quillora-store.list", header + "16 CURRENT\n3x 000003.log\nend\n"}});
         }},
        {"a list that names no file",
         [&](const fs::path& saved) {
             writeFiles(saved, {{"quillora-store.list", header + "end\n"}});
         }},
        {"a list that is a folder",
         [](const fs::path& saved) {
             fs::remove(saved / "quillora-store.list");
             fs::create_directory(saved / "quillora-store.list");
         }},
    };
    for (const Case& c : cases) {
        fs::remove_all(root_);
        writeFiles(saved_, store);
        writeFiles(saved_, {{"quillora-store.list", good}});
        ASSERT_EQ(restore(), StoreCopy::copied) << "the undamaged store is whole";
        fs::remove_all(root_ / "gameData");

        c.damage(saved_);
        EXPECT_EQ(restore(), c.result) << c.what;
        EXPECT_FALSE(fs::exists(browser_)) << c.what;
    }
}

// A list that lost its end (cut by 4 bytes, or inside its last line) while
// every line it still has matches its file: the files are put back.
TEST_F(ProgressStore, AListCutShortIsRepairedFromWholeFiles) {
    const std::string header = "quillora local storage 1\n";
    const std::string good = header + "16 CURRENT\n3 000003.log\nend\n";
    const Files store = {{"CURRENT", "MANIFEST-000001\n"}, {"000003.log", "abc"}};
    for (const std::size_t cut : {4u, 6u, 15u}) {
        fs::remove_all(root_);
        writeFiles(saved_, store);
        writeFiles(saved_, {{"quillora-store.list", good.substr(0, good.size() - cut)}});
        EXPECT_EQ(restore(), StoreCopy::repaired) << "cut by " << cut;
        EXPECT_EQ(readFiles(browser_), store) << "cut by " << cut;
    }
}

// A saved store that was not put back stays whole under the name given,
// and the run's store takes its place.
TEST_F(ProgressStore, ASaveCanKeepTheStoreItReplaces) {
    writeFiles(browser_, kStore);
    ASSERT_EQ(save(), StoreCopy::copied);
    const Files before = readFiles(saved_);
    fs::remove_all(browser_);
    const Files fresh = {{"CURRENT", "MANIFEST-000002\n"}, {"000004.log", "fresh"}};
    writeFiles(browser_, fresh);
    const fs::path kept = root_ / "progress" / "localStorage.unrestored-20261219-080000-7";
    ASSERT_EQ(saveStore(textOf(browser_), textOf(saved_), textOf(kept)), StoreCopy::copied);
    EXPECT_EQ(readFiles(kept), before);

    fs::remove_all(root_ / "gameData");
    ASSERT_EQ(restore(), StoreCopy::copied);
    EXPECT_EQ(readFiles(browser_), fresh);
}

// Staging folders of savings that are gone go, with their locks; one whose
// lock is held (a copy saving now) stays.
TEST_F(ProgressStore, StaleStagingFoldersAreRemovedUnlessTheirLockIsHeld) {
    const fs::path progress = saved_.parent_path();
    writeFiles(saved_, kStore);
    writeFiles(progress / "localStorage.saving-111", kStore);
    writeFiles(progress / "localStorage.saving-222", kStore);
    writeFiles(progress, {{"localStorage.saving-333.lock", ""}, {"unrelated.saving-444", "x"}});
    FileLock busy = FileLock::tryTake(textOf(progress / "localStorage.saving-222.lock"));
    ASSERT_TRUE(busy.held());

    removeStaleStagingFolders(textOf(saved_));
    Files left = readFiles(progress);
    EXPECT_EQ(left.count("localStorage.saving-111"), 0u);
    EXPECT_EQ(left.count("localStorage.saving-111.lock"), 0u);
    EXPECT_EQ(left.count("localStorage.saving-333.lock"), 0u);
    EXPECT_EQ(left.count("localStorage.saving-222"), 1u) << "its saving is still going on";
    EXPECT_EQ(left.count("localStorage"), 1u);
    EXPECT_EQ(left.count("unrelated.saving-444"), 1u);
    EXPECT_EQ(readFiles(saved_), kStore);
}

TEST_F(ProgressStore, AStoreTheBrowserAlreadyHasIsLeftAlone) {
    writeFiles(browser_, kStore);
    ASSERT_EQ(save(), StoreCopy::copied);
    const Files leftOver = {{"CURRENT", "MANIFEST-000009\n"}};
    fs::remove_all(browser_);
    writeFiles(browser_, leftOver);
    EXPECT_EQ(restore(), StoreCopy::nothing);
    EXPECT_EQ(readFiles(browser_), leftOver);
}

TEST_F(ProgressStore, ThePerUserFolderIsNamedForTheProgram) {
    const std::u16string folder = userProgressFolder();
    ASSERT_FALSE(folder.empty());
#ifdef _WIN32
    EXPECT_EQ(folder.substr(folder.size() - 9), u"\\Quillora");
#else
    EXPECT_EQ(folder.substr(folder.size() - 9), u"/quillora");
#endif
    EXPECT_EQ(savedStoreFolder(u"base"),
              std::u16string(u"base") + (fs::path::preferred_separator == '/' ? u'/' : u'\\') + u"localStorage");
}
