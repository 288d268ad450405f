// The game files carried inside the program, by numeric resource id, and the
// name table that answers request URIs from them.
#pragma once

#include <string>
#include <string_view>

#include "base/byte_stream.h"

enum ResourceId : int {
    kIconGroupMain = 108,
    kIconGroupWindow = 110,
    kGameDocument = 130,
    kSplashLogo = 132,
    kSplashWarning = 135,
    kFirstTrack = 140,
};

struct PackageEntry {
    std::u16string_view name;
    int id;
    std::u16string_view mimeType;
};

inline constexpr PackageEntry kPackageEntries[] = {
    {u"game.html", 130, u"text/html; charset=utf-8"},
    {u"m1.ogg", 140, u"audio/ogg"},
    {u"m2.ogg", 141, u"audio/ogg"},
    {u"m3.ogg", 142, u"audio/ogg"},
    {u"m4.ogg", 143, u"audio/ogg"},
    {u"m5.ogg", 144, u"audio/ogg"},
};

// A fresh stream over the resource's bytes, positioned at the start; none
// when the program does not carry that resource.
StreamRef openResourceStream(int id);

// The first name of the table that occurs anywhere in the URI (ignoring
// case) decides: mimeType is set to its type even when its resource is
// missing. No name: none, and mimeType is left as it was.
StreamRef findInPackage(std::u16string_view uri, std::u16string& mimeType);

// Tests take resources away to exercise the missing-resource paths.
void hideResourceForTesting(int id, bool hidden);
bool resourceHiddenForTesting(int id);
