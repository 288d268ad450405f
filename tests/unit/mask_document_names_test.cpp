/*
 * Checks maskDocumentNames against two tables: messages in which a token ending in .htm or .html,
 * in either case, turns into the word page, and messages that must come back unchanged.
 */
#include <gtest/gtest.h>

#include "diagnostics/session_log.h"
#include "base/text.h"

namespace {

TEST(MaskDocumentNames, ReplacesTokensThatNameHtmlDocuments) {
    // The match reaches back over a whole path or address but stops at white space, quotes,
    // brackets and the equals sign. What follows the extension stays, so index.HTM?v=2 becomes
    // page?v=2.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Navigate to game.html", u"Navigate to page"},
        {u"loaded C:\\Games\\x\\game.html ok", u"loaded page ok"},
        {u"src='index.HTM?v=2'", u"src='page?v=2'"},
        {u"x=GAME.HTM,", u"x=page,"},
        {u"game.html loaded", u"page loaded"},
        {u"https://quillora.invalid/game.html#top", u"page#top"},
        {u"(a.htm) [b.html] <c.Html> `d.hTm` \"e.html\"", u"(page) [page] <page> `page` \"page\""},
        {u"one.html, two.htm", u"page, page"},
        {u".html", u"page"},
        {u"tab\tx.html", u"tab\tpage"},
        {u"wide\u3000x.html", u"wide\u3000page"},
        {u"a.html_b", u"page_b"},
        {u"a.html.", u"page."},
        {u"a.htm.html", u"page"},
        {u"\u00fcber.html", u"page"},
    };
    for (const auto& [message, masked] : cases) EXPECT_EQ(maskDocumentNames(message), masked) << toUtf8(message);
}

TEST(MaskDocumentNames, LeavesEverythingElse) {
    // A letter or digit right after the extension spoils the match, as in file.htmx and
    // page.html5.
    const std::u16string unchanged[] = {
        u"",     u"file.htmx", u"index.html5",     u"page.html5", u"a.htmll",
        u"a.ht", u".ht",       u"a.txt and a.css", u"htm html",   u"1.5 MB.",
    };
    for (const std::u16string& message : unchanged) EXPECT_EQ(maskDocumentNames(message), message) << toUtf8(message);
}

}  // namespace
