// The run's local-storage changes: each key keeps its last change, a clear
// wipes what came before it, and the saved text reads back as written while
// anything cut or altered reads as nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/storage_changes.h"

namespace {

StorageChange set(std::string key, std::string value) {
    return {StorageChange::Kind::set, std::move(key), std::move(value)};
}
StorageChange removed(std::string key) {
    return {StorageChange::Kind::removed, std::move(key), {}};
}
const StorageChange kCleared {StorageChange::Kind::cleared, {}, {}};

std::string describe(const std::vector<StorageChange>& changes) {
    std::string text;
    for (const StorageChange& change : changes) {
        if (change.kind == StorageChange::Kind::cleared) text += "clear;";
        if (change.kind == StorageChange::Kind::set) text += "set " + change.key + "=" + change.value + ";";
        if (change.kind == StorageChange::Kind::removed) text += "remove " + change.key + ";";
    }
    return text;
}

StorageChanges applied(const std::vector<StorageChange>& changes) {
    StorageChanges record;
    for (const StorageChange& change : changes) record.apply(change);
    return record;
}

}  // namespace

TEST(StorageChanges, EachKeyKeepsItsLastChangeAfterTheLastClear) {
    const struct {
        const char* what;
        std::vector<StorageChange> made;
        std::string kept;
    } cases[] = {
        {"nothing", {}, ""},
        {"a value set twice", {set("level", "1"), set("level", "2")}, "set level=2;"},
        {"set, then removed", {set("level", "1"), removed("level")}, "remove level;"},
        {"removed, then set", {removed("music"), set("music", "off")}, "set music=off;"},
        {"a clear wipes what came before", {set("a", "1"), kCleared, set("b", "2")}, "clear;set b=2;"},
        {"two clears are one", {kCleared, set("a", "1"), kCleared}, "clear;"},
    };
    for (const auto& c : cases) {
        const StorageChanges record = applied(c.made);
        EXPECT_EQ(describe(record.list()), c.kept) << c.what;
        EXPECT_EQ(record.empty(), c.kept.empty()) << c.what;
    }
}

TEST(StorageChanges, TheSavedTextReadsBackAsWrittenAndNothingElseReads) {
    // Keys and values are bytes: line ends, separators and empty strings too.
    const std::string odd("a\nb end\n\0set 1 1\n", 17);
    const StorageChanges record = applied({kCleared, set(odd, odd), set("", ""), removed("gone"), set("ü", "✓")});
    const std::string text = record.text();
    const auto back = StorageChanges::parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), text);
    EXPECT_EQ(describe(back->list()), describe(record.list()));
    EXPECT_TRUE(StorageChanges::parse(StorageChanges().text()));

    for (std::size_t cut = 1; cut < text.size(); ++cut)
        EXPECT_FALSE(StorageChanges::parse(text.substr(0, text.size() - cut))) << "cut by " << cut;
    const std::string header = "quillora local storage changes 1\n";
    for (const std::string& damaged : {
             std::string("quillora local storage changes 2\nend\n"),
             header + "set 3 999999999999\nabc\nend\n",
             header + "set 3\nabc\nend\n",
             header + "set -1 0\n\nend\n",
             header + "remove 3 1\nabc\nend\n",
             header + "remove 2\nabc\nend\n",
             header + "change 1\na\nend\n",
             header + "end\nend\n",
             header + "clear\nclear\nend\n",
         })
        EXPECT_FALSE(StorageChanges::parse(damaged)) << damaged;
}

// A page that sets and removes ever new keys: each removal is kept, so the
// record has a bound, past which the run keeps none of it.
TEST(StorageChanges, TheRecordIsBounded) {
    StorageChanges record;
    record.apply(set("level", std::string(1000, 'x')));
    const std::size_t one = record.bytes();
    record.apply(set("level", std::string(1000, 'y')));
    EXPECT_EQ(record.bytes(), one) << "a key written again takes no more";
    record.apply(removed("level"));
    EXPECT_LT(record.bytes(), one);
    record.apply(kCleared);
    EXPECT_LT(record.bytes(), 100u);

    // As at a session's end, whatever other tests did with browsers before.
    noteSessionEnding();
    recordStorageChange(set("level", "1"));
    ASSERT_TRUE(storageChangesToKeep());
    const std::string megabyte(1 << 20, 'k');
    for (int i = 0; i < 60; ++i) recordStorageChange(removed(megabyte + std::to_string(i)));
    EXPECT_FALSE(storageChangesToKeep());
    recordStorageChange(set("level", "2"));
    EXPECT_FALSE(storageChangesToKeep()) << "no record again within the run";
}
