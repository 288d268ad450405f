// The file operations that keep the game's progress between runs, one
// implementation per target (progress_files_linux.cpp, progress_files_win32.cpp).
// Nothing here is created, read or replaced through a link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// This user's own folder for what the program keeps between runs (Linux:
// $XDG_DATA_HOME/quillora, else ~/.local/share/quillora; Windows:
// %LOCALAPPDATA%\Quillora), without a trailing separator; empty when unknown.
std::u16string userProgressFolder();

// Creates the folder, and any missing parents, for its owner only. True when
// the folder is then a real folder (not a link) that only this user can use.
bool createPrivateFolder(std::u16string_view path);

struct FileEntry {
    std::u16string name;
    std::uint64_t size = 0;
};
// The regular files directly inside a folder (links and subfolders left
// out); nothing when the folder cannot be read.
std::optional<std::vector<FileEntry>> regularFilesIn(std::u16string_view folder);

// Copies a regular file into a new file, flushed to the disk; the number of
// bytes copied, nothing on any failure (a partial copy is removed).
std::optional<std::uint64_t> copyToNewFile(std::u16string_view from, std::u16string_view to);
// Writes the bytes into a new file, flushed to the disk.
bool writeNewFile(std::u16string_view path, std::string_view bytes);
// The bytes of a regular file of at most `limit` bytes; nothing otherwise.
std::optional<std::string> readSmallFile(std::u16string_view path, std::size_t limit);

// Puts the folder `source` in the place of `target` (atomically where the
// platform can swap folders); what was at `target` is removed, or moved to
// `keepOldAt` when that is given.
bool replaceFolder(std::u16string_view source, std::u16string_view target, std::u16string_view keepOldAt = {});

// The names of all entries directly inside a folder; nothing when it cannot
// be read.
std::optional<std::vector<std::u16string>> entryNamesIn(std::u16string_view folder);

// Tells this process apart from other copies of the program running now.
std::uint32_t currentProcessNumber();
