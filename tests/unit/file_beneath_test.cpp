// The disk lookup against a folder planted with links: what a link leads to
// outside the content root is never read, whatever form the link takes, and
// only regular files are served. A link that stays inside works as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <system_error>

#include "content/content_server.h"
#include "base/file_beneath.h"
#include "shell/command_line.h"
#include "base/text.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "base/linux/file_beneath_linux.h"
#endif

namespace {

namespace fs = std::filesystem;

enum class Kind { fileLink, folderLink, fifo, device };

struct Planted {
    const char* name;
    Kind kind;
    std::string target;  // "@" stands for the fixture's base folder (absolute links)
};

struct Case {
    const char* request;  // after the origin
    const char* served;   // the bytes expected, nullptr when refused
};

class FileBeneath : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("quillora-beneath-" + std::to_string(std::random_device {}()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "root" / "sub" / "deeper");
        fs::create_directories(base_ / "outside");
        write(base_ / "root" / "inside.txt", "INSIDE");
        write(base_ / "root" / "sub" / "deeper" / "deep.txt", "DEEP");
        write(base_ / "outside" / "secret.txt", "SECRET");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    // False when the platform (or Wine) cannot make this kind of entry.
    bool plant(const Planted& entry) {
        const fs::path at = base_ / "root" / entry.name;
        std::string target = entry.target;
        if (!target.empty() && target[0] == '@') target = (base_ / target.substr(2)).string();
        std::error_code error;
        switch (entry.kind) {
        case Kind::fileLink:
            fs::create_symlink(fs::path(target).make_preferred(), at, error);
            break;
        case Kind::folderLink:
            fs::create_directory_symlink(fs::path(target).make_preferred(), at, error);
            break;
#ifndef _WIN32
        case Kind::fifo:
            return ::mkfifo(at.c_str(), 0600) == 0;
        case Kind::device:
            return ::mknod(at.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;  // like /dev/null
#else
        default:
            return false;
#endif
        }
        return !error;
    }
    std::u16string root() const {
        return fromUtf8((base_ / "root").string());
    }

    fs::path base_;
};

// Planted under the root; "@/x" is an absolute path to x in the base folder.
const Planted kPlanted[] = {
    {"to_inside.txt", Kind::fileLink, "sub/deeper/deep.txt"},
    {"to_inside_folder", Kind::folderLink, "sub"},
    {"up_and_back.txt", Kind::fileLink, "sub/deeper/../../inside.txt"},
    {"to_secret_relative.txt", Kind::fileLink, "../outside/secret.txt"},
    {"to_secret_absolute.txt", Kind::fileLink, "@/outside/secret.txt"},
    {"to_outside_folder", Kind::folderLink, "../outside"},
    {"to_inside_absolute.txt", Kind::fileLink, "@/root/inside.txt"},
    {"leaves_and_returns.txt", Kind::fileLink, "../root/inside.txt"},
    {"loop.txt", Kind::fileLink, "loop.txt"},
#ifndef _WIN32
    {"environ.txt", Kind::fileLink, "/proc/self/environ"},
    {"environ_relative.txt", Kind::fileLink, "../../../../../../../../proc/self/environ"},
    {"fifo.txt", Kind::fifo, ""},
    {"null_device.txt", Kind::device, ""},
#endif
};

const Case kCases[] = {
    {"inside.txt", "INSIDE"},
    {"sub/deeper/deep.txt", "DEEP"},
    {"to_inside.txt", "DEEP"},
    {"to_inside_folder/deeper/deep.txt", "DEEP"},
    {"up_and_back.txt", "INSIDE"},
    {"to_secret_relative.txt", nullptr},
    {"to_secret_absolute.txt", nullptr},
    {"to_outside_folder/secret.txt", nullptr},
#ifndef _WIN32
    // Absolute links and links that pass outside are refused even when they end inside.
    {"to_inside_absolute.txt", nullptr},
    {"leaves_and_returns.txt", nullptr},
#else
    // Windows judges where the opened file is, not the way there.
    {"to_inside_absolute.txt", "INSIDE"},
    {"leaves_and_returns.txt", "INSIDE"},
#endif
    {"loop.txt", nullptr},
    {"sub", nullptr},
    {"sub/deeper", nullptr},
    {"to_inside_folder", nullptr},
#ifndef _WIN32
    {"environ.txt", nullptr},
    {"environ_relative.txt", nullptr},
    {"fifo.txt", nullptr},
    {"null_device.txt", nullptr},
    {"/inside.txt", "INSIDE"},  // "//inside.txt" after the origin: still beneath the root
#else
    {"NUL", nullptr},
    {"sub/CON.txt", nullptr},
    {"COM1", nullptr},
#endif
};

}  // namespace

TEST_F(FileBeneath, LinksOutOfTheRootAndFilesThatAreNotRegularAreNeverServed) {
    std::set<std::string> notPlanted;
    for (const Planted& entry : kPlanted)
        if (!plant(entry)) {
            notPlanted.insert(entry.name);
            std::printf("[ NOTE     ] this platform could not plant %s\n", entry.name);
        }

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.request);
        const std::string request = c.request;
        if (notPlanted.count(request.substr(0, request.find('/')))) continue;
        std::u16string mimeType = u"untouched";
        const StreamRef stream = findOnDiskUnder(root(), std::u16string(contentOrigin) + fromUtf8(c.request), mimeType);
        if (!c.served) {
            EXPECT_FALSE(stream);
            EXPECT_EQ(mimeType, u"untouched");
            continue;
        }
        ASSERT_TRUE(stream);
        const std::vector<unsigned char> bytes = readAll(*stream);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.served);
        EXPECT_EQ(mimeType, u"text/plain; charset=utf-8");
    }
#ifndef _WIN32
    // The walk that stands in where the kernel has no openat2 gives the same answers.
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("component walk: ") + c.request);
        const std::string request = c.request;
        if (notPlanted.count(request.substr(0, request.find('/')))) continue;
        const int fd = openRegularFileBeneath((base_ / "root").string(), c.request, BeneathMethod::componentWalk);
        EXPECT_EQ(fd >= 0, c.served != nullptr);
        if (fd < 0) continue;
        const std::vector<unsigned char> bytes = readAll(*adoptFileDescriptor(fd));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.served);
    }
#endif
}
