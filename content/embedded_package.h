// The game files carried inside the program, by numeric resource id (the
// blob table), and the name table that answers request URIs from them.
#pragma once

#include <string>
#include <string_view>

#include "base/byte_stream.h"
#include "base/embedded_blob.h"

struct PackageEntry {
    std::u16string_view name;
    int id;
    std::u16string_view mimeType;
};

inline constexpr PackageEntry kPackageEntries[] = {
    {u"game.html", kGameDocument, u"text/html; charset=utf-8"},
    {u"m1.ogg", kFirstTrack, u"audio/ogg"},
    {u"m2.ogg", kSecondTrack, u"audio/ogg"},
    {u"m3.ogg", kThirdTrack, u"audio/ogg"},
    {u"m4.ogg", kFourthTrack, u"audio/ogg"},
    {u"m5.ogg", kFifthTrack, u"audio/ogg"},
};

// A fresh stream over the resource's bytes (embeddedBlob), positioned at
// the start; none when the program does not carry that resource.
StreamRef openResourceStream(int id);
// The platform's stream over resource bytes that live as long as the program.
StreamRef resourceStreamOver(std::span<const unsigned char> bytes);

// The first name of the table that occurs anywhere in the URI's path
// (ignoring case; not in its query or fragment) decides: mimeType is set to its type even when its resource is
// missing. No name: none, and mimeType is left as it was.
StreamRef findInPackage(std::u16string_view uri, std::u16string& mimeType);
