// The page's local-storage changes of a run. The browser writes its local
// storage out some seconds after a change, and a session shutdown ends all
// of its processes at once: what it had not written out is gone with them.
// So the shell keeps the run's changes too; the saved progress carries them
// whenever the browser may not have written them all out, and the next run
// makes them again in the game's first document, before its own scripts.
// Keys and values are opaque bytes here; each key keeps only its last change.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser_platform.h"

class StorageChanges {
public:
    void apply(const StorageChange& change);
    bool empty() const { return !cleared_ && keys_.empty(); }
    // What the changes take: their keys' and values' bytes, and a few for
    // each change.
    std::size_t bytes() const { return bytes_; }
    // The changes that make the same storage: a clear first when there was
    // one, then each key's last change.
    std::vector<StorageChange> list() const;

    // As saved: a header line, "clear", then "set <key bytes> <value bytes>"
    // or "remove <key bytes>" lines each followed by its bytes and a line
    // end, and "end" last.
    std::string text() const;
    // Nothing when the text is not whole or not as written.
    static std::optional<StorageChanges> parse(std::string_view text);

private:
    void forget(const std::string& key);

    bool cleared_ = false;
    std::map<std::string, std::optional<std::string>> keys_;
    std::size_t bytes_ = 0;
};

// The run's record (main thread only). It starts from the changes saved by
// the run before, which are handed to the browser to put back.
void startStorageChanges(StorageChanges saved);
// The saved changes while they have not been made again yet.
std::vector<StorageChange> storageChangesToPutBack();
// Changes past the record's bound (far more than a browser's storage of an
// origin holds: a page that sets and removes ever new keys) end the record
// for the run: nothing is kept beyond what the browser wrote out.
void recordStorageChange(const StorageChange& change);
// The saved changes were made again in the game's document.
void notePutBack();
// The session is ending (a termination signal, the window system gone):
// the browser's processes may have been ended before they could write,
// however the browser itself ended.
void noteSessionEnding();
// What the saved progress keeps of the run's changes, once the browser has
// ended: nothing when it wrote them all out itself (browsersClosedCleanly).
std::optional<std::string> storageChangesToKeep();
