#include "browser/storage_changes.h"

#include <cstdint>

namespace {

constexpr std::string_view kHeader = "quillora local storage changes 1\n";

struct RunRecord {
    StorageChanges changes;
    bool putBackPending = false;
    bool sessionEnding = false;
};

RunRecord& record() {
    static RunRecord run;
    return run;
}

// "<word> <digits>[ <digits>]\n" at the front of text, taken off it.
std::optional<std::vector<std::uint64_t>> takeLine(std::string_view& text, std::string_view word) {
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(0, newline);
    if (line.substr(0, word.size()) != word) return std::nullopt;
    line.remove_prefix(word.size());
    std::vector<std::uint64_t> numbers;
    while (!line.empty()) {
        if (line[0] != ' ' || line.size() < 2) return std::nullopt;
        line.remove_prefix(1);
        std::uint64_t number = 0;
        std::size_t digits = 0;
        for (; digits < line.size() && line[digits] != ' '; ++digits) {
            if (line[digits] < '0' || line[digits] > '9' || digits >= 12) return std::nullopt;
            number = number * 10 + static_cast<std::uint64_t>(line[digits] - '0');
        }
        if (digits == 0) return std::nullopt;
        numbers.push_back(number);
        line.remove_prefix(digits);
    }
    text.remove_prefix(newline + 1);
    return numbers;
}

// count bytes and a line end, taken off the front of text.
std::optional<std::string_view> takeBytes(std::string_view& text, std::uint64_t count) {
    if (count >= text.size() || text[count] != '\n') return std::nullopt;
    const std::string_view bytes = text.substr(0, count);
    text.remove_prefix(count + 1);
    return bytes;
}

}  // namespace

void StorageChanges::apply(const StorageChange& change) {
    switch (change.kind) {
    case StorageChange::Kind::cleared:
        cleared_ = true;
        keys_.clear();
        break;
    case StorageChange::Kind::set:
        keys_[change.key] = change.value;
        break;
    case StorageChange::Kind::removed:
        keys_[change.key] = std::nullopt;
        break;
    }
}

std::vector<StorageChange> StorageChanges::list() const {
    std::vector<StorageChange> changes;
    if (cleared_) changes.push_back({StorageChange::Kind::cleared, {}, {}});
    for (const auto& [key, value] : keys_) {
        if (value)
            changes.push_back({StorageChange::Kind::set, key, *value});
        else
            changes.push_back({StorageChange::Kind::removed, key, {}});
    }
    return changes;
}

std::string StorageChanges::text() const {
    std::string text(kHeader);
    if (cleared_) text += "clear\n";
    for (const auto& [key, value] : keys_) {
        if (value) {
            text += "set " + std::to_string(key.size()) + ' ' + std::to_string(value->size()) + '\n';
            text += key + *value + '\n';
        } else {
            text += "remove " + std::to_string(key.size()) + '\n';
            text += key + '\n';
        }
    }
    return text + "end\n";
}

std::optional<StorageChanges> StorageChanges::parse(std::string_view text) {
    if (text.substr(0, kHeader.size()) != kHeader) return std::nullopt;
    text.remove_prefix(kHeader.size());
    StorageChanges changes;
    if (text.substr(0, 6) == "clear\n") {
        changes.cleared_ = true;
        text.remove_prefix(6);
    }
    while (text != "end\n") {
        if (const auto sizes = takeLine(text, "set"); sizes && sizes->size() == 2) {
            // The key and its value, one after the other.
            const auto both = takeBytes(text, (*sizes)[0] + (*sizes)[1]);
            if (!both) return std::nullopt;
            changes.keys_[std::string(both->substr(0, (*sizes)[0]))] = std::string(both->substr((*sizes)[0]));
        } else if (const auto size = takeLine(text, "remove"); size && size->size() == 1) {
            const auto key = takeBytes(text, (*size)[0]);
            if (!key) return std::nullopt;
            changes.keys_[std::string(*key)] = std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return changes;
}

void startStorageChanges(StorageChanges saved) {
    RunRecord& run = record();
    run.putBackPending = !saved.empty();
    run.changes = std::move(saved);
}

std::vector<StorageChange> storageChangesToPutBack() {
    const RunRecord& run = record();
    return run.putBackPending ? run.changes.list() : std::vector<StorageChange> {};
}

void recordStorageChange(const StorageChange& change) {
    record().changes.apply(change);
}

void notePutBack() {
    record().putBackPending = false;
}

void noteSessionEnding() {
    record().sessionEnding = true;
}

std::optional<std::string> storageChangesToKeep() {
    const RunRecord& run = record();
    if (run.changes.empty()) return std::nullopt;
    if (browsersClosedCleanly() && !run.sessionEnding && !run.putBackPending) return std::nullopt;
    return run.changes.text();
}
