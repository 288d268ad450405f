// The game's progress between runs. The game keeps it in the browser's local
// storage, and the browser's data folder goes at every exit; so the storage's
// files are copied out after the browser has ended and back in before the
// next browser starts. They are opaque here. The run's changes, which the
// browser may not have written out when a session shutdown ended it, are
// saved beside them when needed (browser/storage_changes.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class StoreCopy {
    copied,    // the store is in place
    repaired,  // restore: the list was damaged, the files it names whole; put back from them
    nothing,   // nothing to copy: no store (or, on restore, the browser has one already)
    damaged,   // restore: a saved store is there but not whole; nothing copied
    failed,    // the copy could not be made; nothing half-made is left
};

// The browser's local-storage folder inside its data folder.
std::u16string browserStoreFolder(std::u16string_view dataFolder);
// The saved copy inside the per-user progress folder.
std::u16string savedStoreFolder(std::u16string_view progressFolder);

// Copies a whole saved store into the browser's store folder, which must not
// exist yet. A missing saved store gives nothing; one that is unreadable or
// not whole (its list of files missing, damaged or not matching the files)
// gives damaged, except a list cut short whose every whole line matches its
// file: the files are put back (repaired).
StoreCopy restoreStore(std::u16string_view savedStore, std::u16string_view browserStore);
// Saves the browser's store: the files go into a private folder beside the
// saved store, the list of their names and sizes last, and that folder then
// takes the saved store's place in one rename. A missing or empty browser
// store leaves the saved one as it was. With keepOldAt, the saved store that
// is replaced is not removed but moved to that name. With changes, they are
// saved beside the files (read back and made again by restoreProgress).
StoreCopy saveStore(std::u16string_view browserStore, std::u16string_view savedStore,
                    std::u16string_view keepOldAt = {}, std::optional<std::string_view> changes = {});

// Removes the staging folders of savings that are gone (a run killed while
// it saved): each is removed only with its lock, as data folders are.
void removeStaleStagingFolders(std::u16string_view savedStore);

// The run's two steps, with their "[SESSION]" lines: before the browser is
// requested, and at shutdown once the browser has ended. A saved store is
// replaced only by one that grew from it: when it was there but could not
// be put back (damaged, or no room to copy it), the run's store is saved in
// its place and the old one is kept beside it under a name of its own.
// The changes saved with the store that is put back are handed to the
// browser to make again (browser/storage_changes.h).
void restoreProgress(std::u16string_view dataFolder);
void saveProgress(std::u16string_view dataFolder);
