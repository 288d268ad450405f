// The MIME type of a file served from disk, by its extension.
#pragma once

#include <string_view>

// Both views in the table point at string literals, so the type handed back stays valid for the
// life of the program.
struct ContentType {
    std::u16string_view extension;
    std::u16string_view mimeType;
};

// The answer when no row matches, which includes a file without an extension, since the empty
// string equals no row.
inline constexpr std::u16string_view kDefaultContentType = u"application/octet-stream";

// Rows are tried from top to bottom and the first equal one wins, so a second row for the same
// extension would have no effect. Each extension needs its leading dot.
inline constexpr ContentType kContentTypes[] = {
    {u".html", u"text/html; charset=utf-8"},
    {u".htm", u"text/html; charset=utf-8"},
    {u".js", u"text/javascript; charset=utf-8"},
    {u".mjs", u"text/javascript; charset=utf-8"},
    {u".css", u"text/css; charset=utf-8"},
    {u".json", u"application/json"},
    {u".wasm", u"application/wasm"},
    {u".png", u"image/png"},
    {u".jpg", u"image/jpeg"},
    {u".jpeg", u"image/jpeg"},
    {u".gif", u"image/gif"},
    {u".webp", u"image/webp"},
    {u".svg", u"image/svg+xml"},
    {u".ico", u"image/x-icon"},
    {u".ogg", u"audio/ogg"},
    {u".mp3", u"audio/mpeg"},
    {u".wav", u"audio/wav"},
    {u".m4a", u"audio/mp4"},
    {u".mp4", u"video/mp4"},
    {u".webm", u"video/webm"},
    {u".ttf", u"font/ttf"},
    {u".otf", u"font/otf"},
    {u".woff", u"font/woff"},
    {u".woff2", u"font/woff2"},
    {u".txt", u"text/plain; charset=utf-8"},
    {u".glsl", u"text/plain"},
    {u".vert", u"text/plain"},
    {u".frag", u"text/plain"},
};

// The extension includes its dot ("" for none); letters compare ignoring case.
std::u16string_view contentTypeFor(std::u16string_view extension);
