// The game's progress between runs. The game keeps it in the browser's local
// storage, and the browser's data folder goes at every exit; so the storage's
// files are copied out after the browser has ended and back in before the
// next browser starts. They are opaque here: no key is ever read or written.
#pragma once

#include <string>
#include <string_view>

enum class StoreCopy {
    copied,   // the store is in place
    nothing,  // nothing to copy: no store, or one that is not whole
    failed,   // the copy could not be made; nothing half-made is left
};

// The browser's local-storage folder inside its data folder.
std::u16string browserStoreFolder(std::u16string_view dataFolder);
// The saved copy inside the per-user progress folder.
std::u16string savedStoreFolder(std::u16string_view progressFolder);

// Copies a whole saved store into the browser's store folder, which must not
// exist yet. A saved store that is missing, unreadable or not whole (its
// list of files missing, damaged or not matching the files) gives nothing.
StoreCopy restoreStore(std::u16string_view savedStore, std::u16string_view browserStore);
// Saves the browser's store: the files go into a private folder beside the
// saved store, the list of their names and sizes last, and that folder then
// takes the saved store's place in one rename. A missing or empty browser
// store leaves the saved one as it was.
StoreCopy saveStore(std::u16string_view browserStore, std::u16string_view savedStore);

// The run's two steps, with their "[SESSION]" lines: before the browser is
// requested, and at shutdown once the browser has ended.
void restoreProgress(std::u16string_view dataFolder);
void saveProgress(std::u16string_view dataFolder);
