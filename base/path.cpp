/*
 * Takes paths apart by their text alone, without asking the disk: each split rests on the position
 * of the last separator. A folder state is also turned into words here.
 */
#include "base/os.h"

namespace {

bool isSeparator(char16_t c) {
#ifdef _WIN32
    return c == u'\\' || c == u'/';
#else
    return c == u'/';
#endif
}

std::size_t lastSeparator(std::u16string_view path) {
    // i stays one above the index tested, so the unsigned counter can end at 0 without wrapping.
    for (std::size_t i = path.size(); i > 0; --i)
        if (isSeparator(path[i - 1])) return i - 1;
    return std::u16string_view::npos;
}

}  // namespace

std::u16string parentPath(std::u16string_view path) {
    const std::size_t at = lastSeparator(path);
    if (at == std::u16string_view::npos) return {};
    // A root keeps its separator ("/", "C:\"), as the shell's path helpers do.
    if (at == 0 || (at == 2 && path[1] == u':')) return std::u16string(path.substr(0, at + 1));
    return std::u16string(path.substr(0, at));
}

std::u16string fileNameOf(std::u16string_view path) {
    const std::size_t at = lastSeparator(path);
    return std::u16string(at == std::u16string_view::npos ? path : path.substr(at + 1));
}

std::u16string extensionOf(std::u16string_view path) {
    // Searching the last component only keeps a folder's dot out: "a.b/c" has no extension.
    // "c.tar.gz" gives ".gz", and ".profile" counts as extension from end to end.
    const std::u16string name = fileNameOf(path);
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

const char16_t* folderStateText(FolderState state) {
    switch (state) {
    case FolderState::Own:
        return u"an own folder";
    case FolderState::Missing:
        return u"missing";
    case FolderState::Link:
        return u"a link";
    case FolderState::NotAFolder:
        return u"not a folder";
    case FolderState::Foreign:
        return u"another user's";
    }
    return u"";
}
