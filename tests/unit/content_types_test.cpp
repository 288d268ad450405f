/*
 * Checks which content type a file name leads to, passing the result of extensionOf to
 * contentTypeFor, and then checks the rows of the table itself.
 */
#include <gtest/gtest.h>

#include <set>

#include "content/content_types.h"
#include "base/os.h"
#include "base/text.h"

namespace {

TEST(ContentTypes, TypesAFileByTheExtensionOfItsName) {
    // Only a dot in the last path segment counts, and the last one decides: x.min.js is typed by
    // .js, while the dot in dir.js/file belongs to the folder, so that name gets the octet-stream
    // type.
    const std::pair<std::u16string, std::u16string_view> cases[] = {
        {u"logo.PNG", u"image/png"},
        {u"logo.Png", u"image/png"},
        {u"INDEX.HTM", u"text/html; charset=utf-8"},
        {u"game.html", u"text/html; charset=utf-8"},
        {u"README", u"application/octet-stream"},
        {u"a.tar.gz", u"application/octet-stream"},
        {u"x.min.js", u"text/javascript; charset=utf-8"},
        {u"x.mjs", u"text/javascript; charset=utf-8"},
        {u"p.jpg", u"image/jpeg"},
        {u"p.jpeg", u"image/jpeg"},
        {u"notes.txt", u"text/plain; charset=utf-8"},
        {u"a.glsl", u"text/plain"},
        {u"a.vert", u"text/plain"},
        {u"0123abcd.frag", u"text/plain"},
        {u"a.htmlx", u"application/octet-stream"},
        {u"a.pn", u"application/octet-stream"},
        {u"a.woff2", u"font/woff2"},
        {u"a.woff", u"font/woff"},
        {u"trailing.", u"application/octet-stream"},
        {u"dir.js/file", u"application/octet-stream"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(contentTypeFor(extensionOf(name)), type) << toUtf8(name);
    EXPECT_EQ(contentTypeFor(u""), kDefaultContentType);
    // The caller hands the extension with its dot; a bare word is no extension.
    EXPECT_EQ(contentTypeFor(u"png"), kDefaultContentType);
}

TEST(ContentTypes, TableRowsAreDistinctLowerCaseExtensions) {
    std::set<std::u16string_view> seen;
    for (const ContentType& row : kContentTypes) {
        // insert reports false for a value already present, so a repeated extension fails here.
        EXPECT_TRUE(seen.insert(row.extension).second) << toUtf8(row.extension);
        ASSERT_FALSE(row.extension.empty());
        EXPECT_EQ(row.extension[0], u'.');
        // Rows are kept in lower case; a name such as logo.PNG still has to find .png.
        for (const char16_t c : row.extension) EXPECT_EQ(c, asciiLower(c)) << toUtf8(row.extension);
        EXPECT_FALSE(row.mimeType.empty());
    }
    // Adding or removing a row means changing this count as well.
    EXPECT_EQ(seen.size(), 28u);
}

}  // namespace
