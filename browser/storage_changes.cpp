/*
 * Keeps one process-wide record of storage changes and converts it to and from a length-prefixed
 * text. A run begins with the parsed changes of the run before, hands them out to be made again
 * until notePutBack, and merges each new change into the same record. At the end
 * storageChangesToKeep decides from the record's flags whether the text is needed. Sizes are
 * counted along the way, so that the record can be given up once it grows past its bound.
 */
#include "browser/storage_changes.h"

#include <cstdint>

#include "diagnostics/session_log.h"

namespace {

constexpr std::string_view kHeader = "quillora local storage changes 1\n";
// Each change's share of the bound besides its bytes.
constexpr std::size_t kChangeOverhead = 32;
// The run's record: the text it is saved as stays below what is read back.
constexpr std::size_t kRecordBound = 48u << 20;

struct RunRecord {
    StorageChanges changes;
    // True from a start with saved changes until notePutBack.
    bool putBackPending = false;
    bool sessionEnding = false;
    // Stays set for the rest of the run, so that a record with a gap in it is never saved.
    bool overflowed = false;
};

RunRecord& record() {
    static RunRecord run;
    return run;
}

// "<word> <digits>[ <digits>]\n" at the front of text, taken off it.
std::optional<std::vector<std::uint64_t>> takeLine(std::string_view& text, std::string_view word) {
    // The text is shortened only after the whole line has parsed, so when "set" does not match,
    // parse can still try "remove" on the same text.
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
            // At most 12 digits keeps each number below 10^12, so neither this arithmetic nor the
            // sum of two sizes in parse can overflow.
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
    // The bytes are counted, not searched, so they may hold line ends themselves. With count 2,
    // "hp\nend\n" gives "hp" and leaves "end\n"; a count equal to the size is refused because the
    // line end would be missing.
    if (count >= text.size() || text[count] != '\n') return std::nullopt;
    const std::string_view bytes = text.substr(0, count);
    text.remove_prefix(count + 1);
    return bytes;
}

}  // namespace

void StorageChanges::forget(const std::string& key) {
    const auto found = keys_.find(key);
    if (found == keys_.end()) return;
    // Must take off exactly what apply added: key "hp" with value "100" counts 32 + 2 + 3 = 37,
    // and a removed "hp" counts 34.
    bytes_ -= kChangeOverhead + key.size() + (found->second ? found->second->size() : 0);
    keys_.erase(found);
}

void StorageChanges::apply(const StorageChange& change) {
    switch (change.kind) {
    case StorageChange::Kind::cleared:
        cleared_ = true;
        // A clear makes the earlier changes of single keys pointless; only the clear's own share
        // stays counted.
        keys_.clear();
        bytes_ = kChangeOverhead;
        break;
    case StorageChange::Kind::set:
        // Takes the key's older change out of the count first, or overwriting one key again and
        // again would look like growth.
        forget(change.key);
        keys_[change.key] = change.value;
        bytes_ += kChangeOverhead + change.key.size() + change.value.size();
        break;
    case StorageChange::Kind::removed:
        forget(change.key);
        // The key stays in the map without a value, so that the removal itself is saved and made
        // again.
        keys_[change.key] = std::nullopt;
        bytes_ += kChangeOverhead + change.key.size();
        break;
    }
}

std::vector<StorageChange> StorageChanges::list() const {
    std::vector<StorageChange> changes;
    // The clear has to lead, or it would wipe the keys set before it. The rest come in key order,
    // which is harmless with one change per key.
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
            // Key "hp" with value "100" is written as "set 2 3", a line end, then "hp100" and a
            // line end.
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
        changes.apply({StorageChange::Kind::cleared, {}, {}});
        text.remove_prefix(6);
    }
    // Only a bare end line finishes the loop, so a text cut short or with bytes after its end is
    // refused.
    while (text != "end\n") {
        if (const auto sizes = takeLine(text, "set"); sizes && sizes->size() == 2) {
            // The key and its value, one after the other.
            const auto both = takeBytes(text, (*sizes)[0] + (*sizes)[1]);
            if (!both) return std::nullopt;
            changes.apply({StorageChange::Kind::set, std::string(both->substr(0, (*sizes)[0])),
                           std::string(both->substr((*sizes)[0]))});
        } else if (const auto size = takeLine(text, "remove"); size && size->size() == 1) {
            const auto key = takeBytes(text, (*size)[0]);
            if (!key) return std::nullopt;
            changes.apply({StorageChange::Kind::removed, std::string(*key), {}});
        } else {
            return std::nullopt;
        }
    }
    return changes;
}

void startStorageChanges(StorageChanges saved) {
    RunRecord& run = record();
    // Has to be read before the move below empties saved.
    run.putBackPending = !saved.empty();
    run.changes = std::move(saved);
}

std::vector<StorageChange> storageChangesToPutBack() {
    const RunRecord& run = record();
    // This lists the live record, so changes recorded before notePutBack are included.
    return run.putBackPending ? run.changes.list() : std::vector<StorageChange> {};
}

void recordStorageChange(const StorageChange& change) {
    RunRecord& run = record();
    if (run.overflowed) return;
    run.changes.apply(change);
    if (run.changes.bytes() <= kRecordBound) return;
    run.overflowed = true;
    // Drops the changes saved by the run before as well, not just this run's.
    run.changes = {};
    logFormat(u"[SESSION ERROR] the page's changes to its storage passed %u MB; they are no longer kept, only what "
              u"the browser writes out",
              static_cast<unsigned>(kRecordBound >> 20));
}

void notePutBack() {
    record().putBackPending = false;
}

void noteSessionEnding() {
    record().sessionEnding = true;
}

std::optional<std::string> storageChangesToKeep() {
    const RunRecord& run = record();
    if (run.overflowed || run.changes.empty()) return std::nullopt;
    // A clean close is enough only when the saved changes were made again: until then the browser
    // never had them to write.
    if (browsersClosedCleanly() && !run.sessionEnding && !run.putBackPending) return std::nullopt;
    return run.changes.text();
}
