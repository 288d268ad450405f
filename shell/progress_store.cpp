#include "shell/progress_store.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "browser/browser_platform.h"
#include "browser/storage_changes.h"
#include "diagnostics/session_log.h"
#include "base/os.h"
#include "shell/progress_files.h"
#include "base/format.h"
#include "base/text.h"

namespace {

// The list of a saved store's files, written after all of them: a store
// without a whole list is one whose saving never finished.
constexpr char16_t kListName[] = u"quillora-store.list";
constexpr char kListHeader[] = "quillora local storage 1\n";
constexpr char kListEnd[] = "end\n";
constexpr std::size_t kListLimit = 64 * 1024;
// The run's local-storage changes, beside the browser's files when the
// browser may not have written them all out; never copied into its store.
constexpr char16_t kChangesName[] = u"quillora-store.changes";
constexpr std::size_t kChangesLimit = 64 * 1024 * 1024;
constexpr std::size_t kFileLimit = 1000;

std::u16string join(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    path += kPathSeparator;
    path += name;
    return path;
}

// A plain file name: nothing that could reach outside the folder.
bool isPlainName(std::u16string_view name) {
    if (name.empty() || name.size() > 255 || name == u"." || name == u"..") return false;
    for (const char16_t c : name)
        if (c < 0x20 || c == u'/' || c == u'\\' || c == u':') return false;
    return true;
}

// A file of the browser's store, not one of ours beside them.
bool isBrowserFileName(std::u16string_view name) {
    return isPlainName(name) && name != kListName && name != kChangesName;
}

std::string listText(const std::vector<FileEntry>& files) {
    std::string text = kListHeader;
    for (const FileEntry& file : files) text += std::to_string(file.size) + ' ' + toUtf8(file.name) + '\n';
    return text + kListEnd;
}

// A list as read: the files of its whole lines, and whether its end line is
// there. Nothing when its header or any whole line is not as written.
struct StoreList {
    std::vector<FileEntry> files;
    bool whole = false;
};

std::optional<StoreList> parseList(std::string_view text) {
    const std::string_view header = kListHeader;
    if (text.substr(0, header.size()) != header) return std::nullopt;
    text.remove_prefix(header.size());
    StoreList list;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        if (newline == std::string_view::npos) return list;  // its last line cut short
        if (list.files.size() >= kFileLimit) return std::nullopt;
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        if (line == "end") {
            if (!text.empty()) return std::nullopt;
            list.whole = true;
            return list;
        }
        const std::size_t space = line.find(' ');
        if (space == 0 || space == std::string_view::npos || space > 19) return std::nullopt;
        std::uint64_t size = 0;
        for (const char digit : line.substr(0, space)) {
            if (digit < '0' || digit > '9') return std::nullopt;
            size = size * 10 + static_cast<std::uint64_t>(digit - '0');
        }
        FileEntry file {fromUtf8(line.substr(space + 1)), size};
        if (!isBrowserFileName(file.name)) return std::nullopt;
        for (const FileEntry& earlier : list.files)
            if (earlier.name == file.name) return std::nullopt;
        list.files.push_back(std::move(file));
    }
    return list;
}

// What a saved store holds: the files to put back, and whether it is whole
// (copied), whole but for its list cut short (repaired), there but not whole
// (damaged), or not there at all (nothing).
struct SavedStore {
    StoreCopy state = StoreCopy::nothing;
    std::vector<FileEntry> files;
};

SavedStore inspectStore(std::u16string_view savedStore) {
    if (!entryExists(savedStore)) return {};
    const SavedStore damaged {StoreCopy::damaged, {}};
    const auto present = regularFilesIn(savedStore);
    const auto text = readSmallFile(join(savedStore, kListName), kListLimit);
    auto list = text ? parseList(*text) : std::nullopt;
    if (!present || !list || list->files.empty()) return damaged;
    for (const FileEntry& file : list->files) {
        bool found = false;
        for (const FileEntry& there : *present) found = found || (there.name == file.name && there.size == file.size);
        if (!found) return damaged;
    }
    if (list->whole) return {StoreCopy::copied, std::move(list->files)};
    // A list cut short after a whole save: every line it still has matches
    // its file, and the files its lost lines named are there as they are.
    SavedStore repaired {StoreCopy::repaired, {}};
    for (const FileEntry& file : *present)
        if (isBrowserFileName(file.name)) repaired.files.push_back(file);
    if (repaired.files.size() > kFileLimit) return damaged;
    return repaired;
}

std::u16string stagingFolderPrefix(std::u16string_view savedStore) {
    std::u16string prefix(savedStore);
    prefix += u".saving-";
    return prefix;
}

// The saved stores kept beside the saved one ("<name>.<why>-<time>"), the
// newest first.
std::vector<std::u16string> keptStores(std::u16string_view savedStore) {
    std::vector<std::pair<std::u16string, std::u16string>> found;  // time, path
    const std::u16string folder = parentPath(savedStore);
    std::u16string prefix(savedStore.substr(folder.size() + 1));
    prefix += u'.';
    for (const std::u16string& name : entryNamesIn(folder).value_or(std::vector<std::u16string> {})) {
        if (name.rfind(prefix, 0) != 0) continue;
        const std::u16string_view rest = std::u16string_view(name).substr(prefix.size());
        for (const char16_t* why : {u"damaged-", u"unrestored-"})
            if (rest.rfind(why, 0) == 0)
                found.emplace_back(std::u16string(rest.substr(std::u16string_view(why).size())), join(folder, name));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::u16string> paths;
    for (auto& entry : found) paths.push_back(std::move(entry.second));
    return paths;
}

// Why this run's saved store is not to be replaced, when it is not: it was
// there but not put back. Set by the restore, read by the save.
std::u16string& savedStoreNotRestored() {
    static std::u16string why;
    return why;
}

// The changes saved with a store that was put back: the browser makes them
// again, as its files may not have them.
void putBackSavedChanges(std::u16string_view savedStore) {
    const std::u16string path = join(savedStore, kChangesName);
    if (!entryExists(path)) return;
    const auto text = readSmallFile(path, kChangesLimit);
    auto changes = text ? StorageChanges::parse(*text) : std::nullopt;
    if (!changes) {
        logFormat(u"[SESSION ERROR] the changes saved with the progress in %s are damaged; they are not made again",
                  savedStore);
        return;
    }
    startStorageChanges(std::move(*changes));
}

}  // namespace

std::u16string browserStoreFolder(std::u16string_view dataFolder) {
    return join(join(join(dataFolder, u"Default"), u"Local Storage"), u"leveldb");
}

std::u16string savedStoreFolder(std::u16string_view progressFolder) {
    return join(progressFolder, u"localStorage");
}

StoreCopy restoreStore(std::u16string_view savedStore, std::u16string_view browserStore) {
    const SavedStore saved = inspectStore(savedStore);
    // A store the browser already has (a run that could not remove its data
    // folder) is newer than the saved one.
    if (pathExists(browserStore)) return StoreCopy::nothing;
    if (saved.state != StoreCopy::copied && saved.state != StoreCopy::repaired) return saved.state;
    if (!createPrivateFolder(browserStore)) return StoreCopy::failed;
    for (const FileEntry& file : saved.files) {
        const auto copied = copyToNewFile(join(savedStore, file.name), join(browserStore, file.name));
        if (!copied || *copied != file.size) {
            // Better a fresh start than a store with files missing.
            removeTree(browserStore);
            return StoreCopy::failed;
        }
    }
    return saved.state;
}

StoreCopy saveStore(std::u16string_view browserStore, std::u16string_view savedStore, std::u16string_view keepOldAt,
                    std::optional<std::string_view> changes) {
    const auto present = regularFilesIn(browserStore);
    if (!present || present->empty()) return StoreCopy::nothing;
    std::vector<FileEntry> files;
    for (const FileEntry& file : *present)
        if (isBrowserFileName(file.name)) files.push_back(file);
    if (files.empty() || files.size() > kFileLimit) return StoreCopy::nothing;

    if (!createPrivateFolder(parentPath(savedStore))) return StoreCopy::failed;
    // One staging folder per running copy, so two copies that end together
    // never write into the same one; the last rename wins, whole. Its lock
    // says to every other copy that the saving is still going on.
    const std::u16string staging = stagingFolderPrefix(savedStore) + fromUtf8(std::to_string(currentProcessNumber()));
    FileLock lock = FileLock::tryTake(staging + u".lock");
    if (!lock.held()) return StoreCopy::failed;
    removeTree(staging);
    bool ok = createPrivateFolder(staging);
    for (FileEntry& file : files) {
        const auto copied = ok ? copyToNewFile(join(browserStore, file.name), join(staging, file.name)) : std::nullopt;
        if (!copied) {
            ok = false;
            break;
        }
        file.size = *copied;
    }
    if (changes) ok = ok && writeNewFile(join(staging, kChangesName), *changes);
    ok = ok && writeNewFile(join(staging, kListName), listText(files));
    ok = ok && replaceFolder(staging, savedStore, keepOldAt);
    if (!ok) removeTree(staging);
    lock.removeFileAndRelease();
    return ok ? StoreCopy::copied : StoreCopy::failed;
}

void removeStaleStagingFolders(std::u16string_view savedStore) {
    const std::u16string folder = parentPath(savedStore);
    const std::u16string prefix = stagingFolderPrefix(savedStore).substr(folder.size() + 1);
    std::vector<std::u16string> stagings;
    for (std::u16string name : entryNamesIn(folder).value_or(std::vector<std::u16string> {})) {
        if (name.rfind(prefix, 0) != 0) continue;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, u".lock") == 0) name.resize(name.size() - 5);
        if (std::find(stagings.begin(), stagings.end(), name) == stagings.end()) stagings.push_back(name);
    }
    for (const std::u16string& name : stagings) {
        const std::u16string staging = join(folder, name);
        // Held: a copy is saving into it now.
        FileLock lock = FileLock::tryTake(staging + u".lock");
        if (!lock.held()) continue;
        removeTree(staging);
        lock.removeFileAndRelease();
    }
}

void restoreProgress(std::u16string_view dataFolder) {
    const std::u16string progress = userProgressFolder();
    if (dataFolder.empty() || progress.empty()) return;
    const std::u16string saved = savedStoreFolder(progress);
    const std::u16string browser = browserStoreFolder(dataFolder);
    removeStaleStagingFolders(saved);
    std::u16string& notRestored = savedStoreNotRestored();
    notRestored.clear();
    StoreCopy result = restoreStore(saved, browser);
    std::u16string from = saved;
    if (result == StoreCopy::damaged) {
        logFormat(u"[SESSION ERROR] the saved progress in %s is damaged; it is kept, not put back", saved);
        notRestored = u"damaged";
        // The newest whole store kept from an earlier run instead.
        for (const std::u16string& kept : keptStores(saved)) {
            result = restoreStore(kept, browser);
            from = kept;
            if (result != StoreCopy::damaged) break;
        }
    }
    switch (result) {
    case StoreCopy::repaired:
        logFormat(u"[SESSION ERROR] the list of saved progress files in %s was damaged; put back from its files, "
                  u"which are whole",
                  from);
        [[fallthrough]];
    case StoreCopy::copied:
        logFormat(u"[SESSION] progress restored from %s", from);
        putBackSavedChanges(from);
        break;
    case StoreCopy::failed:
        logFormat(u"[SESSION ERROR] progress could not be restored from %s; the game starts fresh", from);
        if (notRestored.empty()) notRestored = u"unrestored";
        break;
    case StoreCopy::damaged:
    case StoreCopy::nothing:
        if (!notRestored.empty()) logLine(u"[SESSION] the game starts fresh");
        break;
    }
}

void saveProgress(std::u16string_view dataFolder) {
    const std::u16string progress = userProgressFolder();
    if (dataFolder.empty() || progress.empty()) return;
    // The store's files are at rest only once no browser runs on them.
    if (!waitForBrowsersToEnd()) {
        logLine(u"[SESSION ERROR] progress not saved: the browser is still running");
        return;
    }
    const std::u16string saved = savedStoreFolder(progress);
    // A saved store this run did not grow from is kept, not replaced.
    std::u16string keep;
    if (const std::u16string& why = savedStoreNotRestored(); !why.empty()) {
        const LocalTime now = localTime();
        keep = saved + u"." + why +
               formatBounded(64, u"-%04u%02u%02u-%02u%02u%02u-%u", now.year, now.month, now.day, now.hour, now.minute,
                             now.second, currentProcessNumber());
    }
    // The browser may not have written out the page's last changes: they
    // go with its files, to be made again at the next start.
    const std::optional<std::string> changes = storageChangesToKeep();
    const StoreCopy result = saveStore(browserStoreFolder(dataFolder), saved, keep, changes);
    if (result == StoreCopy::copied) {
        logFormat(u"[SESSION] progress saved to %s", saved);
        if (changes) logLine(u"[SESSION] the run's changes to it are saved beside the browser's files");
        if (!keep.empty() && entryExists(keep))
            logFormat(u"[SESSION] the saved progress that was not put back is kept as %s", keep);
    } else if (result == StoreCopy::failed) {
        logFormat(u"[SESSION ERROR] progress could not be saved to %s", saved);
    }
}
