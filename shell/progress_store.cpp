#include "shell/progress_store.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "browser/browser_platform.h"
#include "diagnostics/session_log.h"
#include "base/os.h"
#include "shell/progress_files.h"
#include "base/text.h"

namespace {

// The list of a saved store's files, written after all of them: a store
// without a whole list is one whose saving never finished.
constexpr char16_t kListName[] = u"quillora-store.list";
constexpr char kListHeader[] = "quillora local storage 1\n";
constexpr char kListEnd[] = "end\n";
constexpr std::size_t kListLimit = 64 * 1024;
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

std::string listText(const std::vector<FileEntry>& files) {
    std::string text = kListHeader;
    for (const FileEntry& file : files) text += std::to_string(file.size) + ' ' + toUtf8(file.name) + '\n';
    return text + kListEnd;
}

// The files a whole list names; nothing when the list is not whole.
std::optional<std::vector<FileEntry>> parseList(std::string_view text) {
    const std::string_view header = kListHeader, end = kListEnd;
    if (text.substr(0, header.size()) != header || text.size() < header.size() + end.size() ||
        text.substr(text.size() - end.size()) != end)
        return std::nullopt;
    text = text.substr(header.size(), text.size() - header.size() - end.size());
    std::vector<FileEntry> files;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        if (newline == std::string_view::npos || files.size() >= kFileLimit) return std::nullopt;
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        const std::size_t space = line.find(' ');
        if (space == 0 || space == std::string_view::npos || space > 19) return std::nullopt;
        std::uint64_t size = 0;
        for (const char digit : line.substr(0, space)) {
            if (digit < '0' || digit > '9') return std::nullopt;
            size = size * 10 + static_cast<std::uint64_t>(digit - '0');
        }
        FileEntry file {fromUtf8(line.substr(space + 1)), size};
        if (!isPlainName(file.name) || file.name == kListName) return std::nullopt;
        for (const FileEntry& earlier : files)
            if (earlier.name == file.name) return std::nullopt;
        files.push_back(std::move(file));
    }
    return files;
}

// The saved store's files when the store is whole: its list is whole and
// every file it names is there with its size.
std::optional<std::vector<FileEntry>> wholeStore(std::u16string_view savedStore) {
    const auto text = readSmallFile(join(savedStore, kListName), kListLimit);
    if (!text) return std::nullopt;
    auto listed = parseList(*text);
    const auto present = regularFilesIn(savedStore);
    if (!listed || !present || listed->empty()) return std::nullopt;
    for (const FileEntry& file : *listed) {
        bool found = false;
        for (const FileEntry& there : *present) found = found || (there.name == file.name && there.size == file.size);
        if (!found) return std::nullopt;
    }
    return listed;
}

void reportCopy(StoreCopy result, const char16_t* done, const char16_t* failure, std::u16string_view folder) {
    if (result == StoreCopy::copied)
        logFormat(done, folder);
    else if (result == StoreCopy::failed)
        logFormat(failure, folder);
}

}  // namespace

std::u16string browserStoreFolder(std::u16string_view dataFolder) {
    return join(join(join(dataFolder, u"Default"), u"Local Storage"), u"leveldb");
}

std::u16string savedStoreFolder(std::u16string_view progressFolder) {
    return join(progressFolder, u"localStorage");
}

StoreCopy restoreStore(std::u16string_view savedStore, std::u16string_view browserStore) {
    const auto files = wholeStore(savedStore);
    // A store the browser already has (a run that could not remove its data
    // folder) is newer than the saved one.
    if (!files || pathExists(browserStore)) return StoreCopy::nothing;
    if (!createPrivateFolder(browserStore)) return StoreCopy::failed;
    for (const FileEntry& file : *files) {
        const auto copied = copyToNewFile(join(savedStore, file.name), join(browserStore, file.name));
        if (!copied || *copied != file.size) {
            // Better a fresh start than a store with files missing.
            removeTree(browserStore);
            return StoreCopy::failed;
        }
    }
    return StoreCopy::copied;
}

StoreCopy saveStore(std::u16string_view browserStore, std::u16string_view savedStore) {
    const auto present = regularFilesIn(browserStore);
    if (!present || present->empty()) return StoreCopy::nothing;
    std::vector<FileEntry> files;
    for (const FileEntry& file : *present)
        if (isPlainName(file.name) && file.name != kListName) files.push_back(file);
    if (files.empty() || files.size() > kFileLimit) return StoreCopy::nothing;

    if (!createPrivateFolder(parentPath(savedStore))) return StoreCopy::failed;
    // One staging folder per running copy, so two copies that end together
    // never write into the same one; the last rename wins, whole.
    std::u16string staging(savedStore);
    staging += u".saving-";
    staging += fromUtf8(std::to_string(currentProcessNumber()));
    removeTree(staging);
    if (!createPrivateFolder(staging)) return StoreCopy::failed;
    bool ok = true;
    for (FileEntry& file : files) {
        const auto copied = copyToNewFile(join(browserStore, file.name), join(staging, file.name));
        if (!copied) {
            ok = false;
            break;
        }
        file.size = *copied;
    }
    ok = ok && writeNewFile(join(staging, kListName), listText(files));
    ok = ok && replaceFolder(staging, savedStore);
    if (!ok) {
        removeTree(staging);
        return StoreCopy::failed;
    }
    return StoreCopy::copied;
}

void restoreProgress(std::u16string_view dataFolder) {
    const std::u16string progress = userProgressFolder();
    if (dataFolder.empty() || progress.empty()) return;
    const std::u16string saved = savedStoreFolder(progress);
    reportCopy(restoreStore(saved, browserStoreFolder(dataFolder)), u"[SESSION] progress restored from %s",
               u"[SESSION ERROR] progress could not be restored from %s; the game starts fresh", saved);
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
    reportCopy(saveStore(browserStoreFolder(dataFolder), saved), u"[SESSION] progress saved to %s",
               u"[SESSION ERROR] progress could not be saved to %s", saved);
}
