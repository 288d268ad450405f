// The content server: the disk lookup's refusals and decoding, the package
// fallback, the response it attaches and the log lines it writes once per
// distinct URI.
#include <gtest/gtest.h>

#include <fstream>

#include "browser/content_requests.h"
#include "content/content_server.h"
#include "diagnostics/session_log.h"
#include "base/text.h"
#include "unit/support/log_fixture.h"
#include "tests/support/session_reset.h"

namespace {

class RecordedResponse : public WebResourceResponse {
public:
    StreamRef body;
    int status = 0;
    std::u16string reason, headers;
};

// Stands in for the browser: serveRequest builds its answer through this object, and the response
// keeps the parts for the tests to read. The phrase and headers arrive as views, so they are
// copied into strings that outlive the call.
class RecordingEnvironment : public Environment {
public:
    HResult browserVersionString(std::u16string&) override { return kFail; }
    HResult createController(NativeWindow, ControllerCompletion) override { return kFail; }
    ResponseRef createWebResourceResponse(StreamRef body, int statusCode, std::u16string_view reasonPhrase,
                                          std::u16string_view headers) override {
        auto response = std::make_shared<RecordedResponse>();
        response->body = std::move(body);
        response->status = statusCode;
        response->reason = reasonPhrase;
        response->headers = headers;
        return response;
    }
};

// With hasUri false it plays a request whose address cannot be read. response_ stays null until an
// answer is attached, and null is how the tests recognise a request left unanswered.
class Request : public WebResourceRequestedArgs {
public:
    explicit Request(std::u16string uri, bool hasUri = true) : uri_(std::move(uri)), hasUri_(hasUri) {}
    bool requestUri(std::u16string& uri) override {
        if (!hasUri_) return false;
        uri = uri_;
        return true;
    }
    void setResponse(ResponseRef response) override {
        response_ = std::dynamic_pointer_cast<RecordedResponse>(response);
    }
    std::shared_ptr<RecordedResponse> response_;

private:
    std::u16string uri_;
    bool hasUri_;
};

std::u16string at(std::u16string_view rest) {
    return std::u16string(contentOrigin) + std::u16string(rest);
}

class ContentServer : public LogTest {
protected:
    // The tree feeds the lookup cases: folder.png is a folder with a file's extension, a..b.png
    // has dots inside a name, and outside.txt lies beside root_ as the target of attempts to climb
    // out. The content root is cleared so that a test starts with the package alone unless it sets
    // one.
    void SetUp() override {
        LogTest::SetUp();
        root_ = temporary_ / "root";
        fs::create_directories(root_ / "sub" / "folder.png");
        write("sub/a b.png", "PNG!");
        write("noext", "x");
        write("data.xyz", "x");
        write("secret.txt", "inside");
        write("m1.ogg", "disk track");
        write("caf\xC3\xA9.txt", "utf8");
        write("a..b.png", "dots");
        fs::create_directories(root_ / "v1..2");
        write("v1..2/...x", "dots");
        std::ofstream(temporary_ / "outside.txt") << "outside";
        launchSettings().contentRoot.clear();
    }

    void write(const std::string& name, const std::string& text) {
        // Names are UTF-8 on every target (a narrow path would be the ANSI code page on Windows).
        std::ofstream(root_ / fs::path(std::u8string(name.begin(), name.end())), std::ios::binary) << text;
    }
    std::u16string root() const { return fromUtf8(root_.string()); }

    // An unanswered request is not an error: serveRequest returns kOk both ways, and only the null
    // response tells them apart.
    std::shared_ptr<RecordedResponse> serve(const std::u16string& uri) {
        Request request(uri);
        EXPECT_EQ(serveRequest(environment_, request), kOk);
        return request.response_;
    }
    std::vector<std::string> resourceLines() const {
        std::vector<std::string> lines;
        // The prefix has no closing bracket, so it takes in both [RES] and [RES ERROR] lines.
        for (const std::string& text : entryTexts())
            if (text.rfind("[RES", 0) == 0) lines.push_back(text);
        return lines;
    }

    fs::path root_;
    RecordingEnvironment environment_;
};

}  // namespace

// Escapes are decoded before the path is judged, so %2E%2E and ..%2F count as climbing just like
// plain dots, while dots inside a name such as a..b.png are allowed. In secret.txt%00.png the name
// ends at the NUL and the type follows the shortened name: text/plain, not image/png. Scheme and
// host must match the origin, though not in letter case.
TEST_F(ContentServer, DiskLookupDecodesAndRefusesWhatCouldLeaveTheRoot) {
    struct Case {
        std::u16string uri;
        const char16_t* mimeType;  // nullptr: refused
    } cases[] = {
        {at(u"sub/a%20b.png"), u"image/png"},
        {u"HTTPS://QUILLORA.INVALID/sub/a%20b.png", u"image/png"},
        {at(u"sub/a%20b.png?v=2#top"), u"image/png"},
        {at(u"caf%C3%A9.txt"), u"text/plain; charset=utf-8"},
        {at(u"noext"), u"application/octet-stream"},
        {at(u"data.xyz"), u"application/octet-stream"},
        {at(u"secret.txt%00.png"), u"text/plain; charset=utf-8"},  // an encoded NUL ends the name
        {std::u16string(contentOrigin), nullptr},
        {at(u"?only=query"), nullptr},
        {at(u"../outside.txt"), nullptr},
        {at(u"%2E%2E/outside.txt"), nullptr},
        {at(u"sub/%2e%2e%2f..%2Foutside.txt"), nullptr},
        {at(u"a..b/secret.txt"), nullptr},
        {at(u"a..b.png"), u"image/png"},
        {at(u"a%2E%2Eb.png"), u"image/png"},
        {at(u"v1..2/...x"), u"application/octet-stream"},
        {at(u"sub/%2E%2E"), nullptr},
        {at(u"sub/..%5Csecret.txt"), nullptr},
        {at(u"sub/.../secret.txt"), nullptr},
        {at(u"sub/..%20/secret.txt"), nullptr},
        {at(u"sub%3A/secret.txt"), nullptr},
        {at(u"C:secret.txt"), nullptr},
        {at(u"sub/folder.png"), nullptr},
        {at(u"sub"), nullptr},
        {at(u"caf%E9.txt"), nullptr},  // not UTF-8: no such name
        {at(u"%ZZ%"), nullptr},
        {u"https://elsewhere.invalid/secret.txt", nullptr},
        {u"http://quillora.invalid/secret.txt", nullptr},
        {at(std::u16string(100000, u'a')), nullptr},
    };
    for (const Case& c : cases) {
        // One address holds 100000 letters, so only the first 80 characters go into the failure
        // message.
        SCOPED_TRACE(toUtf8(c.uri.substr(0, 80)));
        std::u16string mimeType = u"untouched";
        const StreamRef stream = findOnDiskUnder(root(), c.uri, mimeType);
        if (c.mimeType) {
            ASSERT_TRUE(stream);
            EXPECT_EQ(mimeType, c.mimeType);
        } else {
            EXPECT_FALSE(stream);
            // The type is written only together with a stream; the caller's earlier value survives
            // a refusal.
            EXPECT_EQ(mimeType, u"untouched");
        }
    }
    std::u16string mimeType;
    const StreamRef stream = findOnDiskUnder(root(), at(u"sub/a%20b.png"), mimeType);
    ASSERT_TRUE(stream);
    // Finding a stream does not show which file it is, so the bytes are compared with those
    // written in SetUp.
    const std::vector<unsigned char> bytes = readAll(*stream);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "PNG!");
}

TEST_F(ContentServer, PackageAnswersAreLoggedOncePerDistinctUri) {
    openLogIn(LogPlace::ExecutableFolder);
    const std::u16string track = at(u"m1.ogg");
    const auto first = serve(track);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->reason, u"OK");
    EXPECT_EQ(first->headers, u"Content-Type: audio/ogg");
    // The file m1.ogg under root_ holds only 10 bytes, so a body above 1000 proves that the
    // package answered while no content root was set.
    EXPECT_GT(readAll(*first->body).size(), 1000u);
    EXPECT_TRUE(serve(track));
    // The query makes this a new address with a log line of its own, although the same track is
    // sent.
    EXPECT_TRUE(serve(track + u"?again"));
    // A document is answered and never logged; its name decides, not the query.
    EXPECT_TRUE(serve(at(u"GAME.HTML")));
    EXPECT_TRUE(serve(at(u"game.html?x=y.ogg")));
    EXPECT_FALSE(serve(at(u"favicon.ico")));
    EXPECT_FALSE(serve(at(u"favicon.ico")));
    EXPECT_FALSE(serve(std::u16string(contentOrigin)));
    // A request without an address still returns kOk, gets no response and adds no line to the
    // expected list.
    Request noUri(u"", false);
    EXPECT_EQ(serveRequest(environment_, noUri), kOk);
    EXPECT_FALSE(noUri.response_);

    const std::vector<std::string> expected = {
        "[RES] exe  https://quillora.invalid/m1.ogg (1 MB, audio/ogg)",
        "[RES] exe  https://quillora.invalid/m1.ogg?again (1 MB, audio/ogg)",
        "[RES ERROR] not found in EXE resources: https://quillora.invalid/favicon.ico",
        "[RES ERROR] not found in EXE resources: https://quillora.invalid/",
    };
    EXPECT_EQ(resourceLines(), expected);
    EXPECT_EQ(loggedUris().count(track + u"?again"), 1u);
    EXPECT_EQ(loggedUris().count(at(u"GAME.HTML")), 0u);
}

TEST_F(ContentServer, WithAContentRootDiskWinsAndRefusalsFallBackToThePackage) {
    launchSettings().contentRoot = root();
    openLogIn(LogPlace::ExecutableFolder);
    // The fragment is ignored in finding the file and choosing its type, but the log keeps the
    // address as it was asked.
    const auto disk = serve(at(u"m1.ogg#disk"));
    ASSERT_TRUE(disk);
    const std::vector<unsigned char> bytes = readAll(*disk->body);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "disk track");
    const auto png = serve(at(u"sub/a%20b.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->headers, u"Content-Type: image/png");
    // Refused on disk, then matched by name in the package.
    const auto package = serve(at(u"%2E%2E/m2.ogg"));
    ASSERT_TRUE(package);
    EXPECT_EQ(package->headers, u"Content-Type: audio/ogg");
    // The disk lookup refuses to climb and the package has no outside.txt, so both fail; the error
    // line then names both places, unlike the one written without a content root.
    EXPECT_FALSE(serve(at(u"..%2Foutside.txt")));

    const std::vector<std::string> expected = {
        "[RES] disk https://quillora.invalid/m1.ogg#disk (0 MB, audio/ogg)",
        "[RES] disk https://quillora.invalid/sub/a%20b.png (0 MB, image/png)",
        "[RES] exe  https://quillora.invalid/%2E%2E/m2.ogg (1 MB, audio/ogg)",
        "[RES ERROR] not found on disk or in EXE: https://quillora.invalid/..%2Foutside.txt",
    };
    EXPECT_EQ(resourceLines(), expected);
}

TEST_F(ContentServer, OnlyThePathChoosesAPackageFile) {
    // The package is searched by the last part of the path, which is why music/m4.ogg is found.
    // Matching the end of the whole address would wrongly answer favicon.ico?ref=game.html with
    // the game.
    const struct {
        std::u16string uri;
        const char16_t* headers;  // nullptr: no answer
    } cases[] = {
        {at(u"favicon.ico?ref=game.html"), nullptr},
        {at(u"favicon.ico#m1.ogg"), nullptr},
        {at(u"x?a=m2.ogg&b=game.html"), nullptr},
        {at(u"m2.ogg?from=game.html"), u"Content-Type: audio/ogg"},
        {at(u"music/m4.ogg#t=3"), u"Content-Type: audio/ogg"},
        {at(u"Game.HTML?m1.ogg"), u"Content-Type: text/html; charset=utf-8"},
    };
    for (const auto& c : cases) {
        const auto answer = serve(c.uri);
        if (!c.headers) {
            EXPECT_FALSE(answer) << toUtf8(c.uri);
            continue;
        }
        ASSERT_TRUE(answer) << toUtf8(c.uri);
        EXPECT_EQ(answer->headers, c.headers) << toUtf8(c.uri);
    }
}

TEST_F(ContentServer, WithLoggingOffRequestsAreAnsweredAndNothingIsRemembered) {
    // The set outlives a single test and may hold earlier addresses, so its size is compared with
    // itself and not with zero.
    const std::size_t before = loggedUris().size();
    EXPECT_TRUE(serve(at(u"m3.ogg?unlogged")));
    EXPECT_FALSE(serve(at(u"unknown.bin")));
    EXPECT_EQ(loggedUris().size(), before);
}

TEST_F(ContentServer, TheLoggedUriSetIsBoundedInEntriesAndLength) {
    forgetLoggedUrisForTesting();
    openLogIn(LogPlace::ExecutableFolder);
    // Addresses that agree in their first kLoggedUriChars characters are one.
    const std::u16string longName = at(std::u16string(kLoggedUriChars, u'n'));
    serve(longName + u"1");
    serve(longName + u"2");
    // With a bound of 4096 the loop sends 4100 new addresses. The long name used one entry, so
    // 4095 of them fit and 5 do not; those five share a single closing notice, which gives 4096 +
    // 1 lines.
    for (std::size_t i = 1; i < kMaxLoggedUris + 5; ++i)
        serve(at(u"m1.ogg?") + formatBounded(16, u"%u", static_cast<unsigned>(i)));
    EXPECT_EQ(loggedUris().size(), kMaxLoggedUris);
    for (const std::u16string& uri : loggedUris()) EXPECT_LE(uri.size(), kLoggedUriChars);
    const std::vector<std::string> lines = resourceLines();
    ASSERT_EQ(lines.size(), kMaxLoggedUris + 1);
    EXPECT_EQ(lines.back(), "[RES] 4096 distinct addresses logged: new ones are no longer logged");
    // A set left full would keep later tests in this process from logging their addresses.
    forgetLoggedUrisForTesting();
}
