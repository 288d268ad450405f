/*
 * Splits a page message at its line feeds, then either logs the text or hands four fields to the
 * one ShaderStore. The store remembers names, writes a new source while the run's bounds allow,
 * and logs the description whether or not a file was written. Its name set and counters last for
 * the whole run and have no lock.
 */
#include "page/page_messages.h"

#include "diagnostics/session_log.h"
#include "base/os.h"
#include "base/text.h"

namespace {

constexpr std::size_t kMaxNameField = 32;

// Hash and stage become a file name: only letters and digits, 1 to 32 of
// them (ASCII on every platform), so a page can never steer the file out
// of the shader folder.
bool isNameField(std::u16string_view field) {
    if (field.empty() || field.size() > kMaxNameField) return false;
    for (const char16_t c : field)
        if (!isAsciiAlnum(c)) return false;
    return true;
}

}  // namespace

ShaderStore& shaderStore() {
    static ShaderStore store;
    return store;
}

void ShaderStore::saveShader(std::u16string_view hash, std::u16string_view stage, std::u16string_view description,
                             std::u16string_view source) {
    // A bad hash or stage still gets its description logged, but it is not counted and never
    // becomes part of a path.
    if (!isNameField(hash) || !isNameField(stage)) {
        logLine(description);
        return;
    }
    std::u16string name(hash);
    name += u'.';
    name += stage;
    const std::u16string folder = shaderFolder();
    const std::u16string path = folder + kPathSeparator + name;
    // Below the cap, insert both tests and remembers the name. At the cap the name is only looked
    // up, so an unremembered one looks new each time and the pathExists test has to catch its
    // repeats.
    const bool isNew = seenNames_.size() < kMaxShaderNames ? seenNames_.insert(name).second : !seenNames_.count(name);
    if (isNew && !folder.empty() && !pathExists(path)) {
        // Each UTF-16 unit is at least one UTF-8 byte: a longer source is over the bound unconverted.
        const bool small = source.size() <= kMaxShaderFileBytes;
        const std::string bytes = small ? toUtf8(source) : std::string();
        // An unconverted source is passed as one byte over the limit, so withinBounds refuses it
        // and notes the bound.
        if (withinBounds(small ? bytes.size() : kMaxShaderFileBytes + 1)) {
            OutputFile file = OutputFile::createNew(path);
            if (file.valid()) {
                file.write(bytes.data(), bytes.size());
                ++filesWritten_;
                bytesWritten_ += bytes.size();
            }
        }
    }
    std::u16string entry(description);
    entry += u"\n    source -> shaders\\";
    entry += name;
    logLine(entry);
}

bool ShaderStore::withinBounds(std::size_t bytes) {
    // With 67,000,000 of the 67,108,864 bytes used, a 200,000-byte source is refused while a later
    // one of 100,000 still fits.
    if (bytes <= kMaxShaderFileBytes && filesWritten_ < kMaxShaderFilesPerRun &&
        bytesWritten_ + bytes <= kMaxShaderBytesPerRun)
        return true;
    if (!boundNoted_) {
        boundNoted_ = true;
        logLine(u"[PAGE] shader files bounded (1 MB each, 2000 or 64 MB a run): this source and later ones over the "
                u"bound are not saved");
    }
    return false;
}

void handlePageMessage(std::u16string_view message) {
    if (message.size() < 2 || message[1] != u'\n') return;
    if (message[0] == u'L') {
        logLine(message.substr(2));
        return;
    }
    if (message[0] != u'S') return;
    const std::size_t a = message.find(u'\n', 2);
    // For "S\nab\nvs\nd\nsrc" the separators are a = 4, b = 7 and c = 9.
    if (a == std::u16string_view::npos || a + 1 >= message.size()) return;
    const std::size_t b = message.find(u'\n', a + 1);
    if (b == std::u16string_view::npos || b + 1 >= message.size()) return;
    const std::size_t c = message.find(u'\n', b + 1);
    // Only the first three separators count, so the source may hold line feeds itself, or be empty
    // when c is the last character.
    if (c == std::u16string_view::npos) return;
    shaderStore().saveShader(message.substr(2, a - 2), message.substr(a + 1, b - a - 1),
                             message.substr(b + 1, c - b - 1), message.substr(c + 1));
}
