// The executable's own resources as windres built them from quillora.rc:
// every RCDATA id carries exactly its asset file, the icon groups hold the
// six sizes, and the streams handed out are real IStreams.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/win32/com_stream_win32.h"
#include "content/embedded_package.h"

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> resourceBytes(LPCWSTR type, int id) {
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!found) return {};
    const auto* bytes = static_cast<const unsigned char*>(::LockResource(::LoadResource(module, found)));
    return std::vector<unsigned char>(bytes, bytes + ::SizeofResource(module, found));
}

TEST(Win32Resources, EveryPackageIdCarriesItsAssetFile) {
    const char* source = std::getenv("QUILLORA_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "QUILLORA_SOURCE_DIR names the source tree";
    const struct {
        int id;
        const char* file;
    } table[] = {
        {130, "game.html"}, {132, "logo.png"}, {135, "warning.png"}, {140, "m1.ogg"},
        {141, "m2.ogg"},    {142, "m3.ogg"},   {143, "m4.ogg"},      {144, "m5.ogg"},
    };
    for (const auto& entry : table) {
        SCOPED_TRACE(entry.file);
        const std::vector<unsigned char> expected = fileBytes(fs::path(source) / "assets" / entry.file);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(resourceBytes(RT_RCDATA, entry.id), expected);
        const StreamRef stream = openResourceStream(entry.id);
        ASSERT_TRUE(stream);
        EXPECT_EQ(readAll(*stream), expected);
    }
}

TEST(Win32Resources, IconGroupsHoldSixSizesAndLoad) {
    const HMODULE module = ::GetModuleHandleW(nullptr);
    for (const int id : {108, 110}) {
        SCOPED_TRACE(id);
        // GRPICONDIR: reserved, type 1, count; then 14-byte entries.
        const std::vector<unsigned char> group = resourceBytes(RT_GROUP_ICON, id);
        ASSERT_GE(group.size(), 6u);
        const auto word = [&](std::size_t at) { return group[at] | group[at + 1] << 8; };
        EXPECT_EQ(word(2), 1);
        ASSERT_EQ(word(4), 6);
        ASSERT_EQ(group.size(), 6u + 6u * 14u);
        std::vector<int> sizes;
        for (std::size_t entry = 6; entry < group.size(); entry += 14) {
            sizes.push_back(group[entry] == 0 ? 256 : group[entry]);
            EXPECT_EQ(word(entry + 6), 32) << "bits per pixel";
            EXPECT_FALSE(resourceBytes(RT_ICON, word(entry + 12)).empty());
        }
        EXPECT_EQ(sizes, (std::vector<int> {16, 32, 48, 64, 128, 256}));
        EXPECT_TRUE(::LoadIconW(module, MAKEINTRESOURCEW(id)));
        // An icon group is no raw-data resource.
        EXPECT_FALSE(openResourceStream(id));
    }
}

// The invoker's level, and per-monitor DPI awareness: on a scaled display
// the game window covers the screen at its real resolution, as the browser's
// window over it does (Windows 10 1703 and later read dpiAwareness, older
// ones dpiAware).
TEST(Win32Resources, ManifestAsksForTheInvokersLevelAndPerMonitorAwareness) {
    const std::vector<unsigned char> manifest = resourceBytes(RT_MANIFEST, 1);
    const std::string text(manifest.begin(), manifest.end());
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(text.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
    EXPECT_NE(text.find(">true/pm</dpiAware>"), std::string::npos);
}

TEST(Win32Resources, StreamsHandTheirIStreamOnAndCopyOthers) {
    const StreamRef resource = openResourceStream(132);
    ASSERT_TRUE(resource);
    std::uint64_t size = 0;
    ASSERT_TRUE(resource->size(size));

    IStream* first = comStreamFor(*resource);
    IStream* again = comStreamFor(*resource);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, again) << "the stream inside, not a copy";
    again->Release();
    STATSTG info = {};
    ASSERT_EQ(first->Stat(&info, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(info.cbSize.QuadPart, size);
    first->Release();
    // The caller's reference outlived the one handed on.
    unsigned char signature[8] = {};
    EXPECT_EQ(resource->read(signature, 8), 8u);
    EXPECT_EQ(signature[1], 'P');

    const StreamRef memory = makeMemoryStream({'a', 'b', 'c', 'd'});
    unsigned char skipped = 0;
    memory->read(&skipped, 1);
    IStream* copy = comStreamFor(*memory);
    ASSERT_TRUE(copy);
    char rest[8] = {};
    ULONG got = 0;
    EXPECT_TRUE(SUCCEEDED(copy->Read(rest, sizeof rest, &got)));
    EXPECT_EQ(std::string(rest, got), "bcd") << "what was left to read";
    copy->Release();
}

}  // namespace
