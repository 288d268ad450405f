/*
 * Checks how .ico bytes become the flat list of numbers that X11 window managers read as a
 * window's icon. The program's own icon group is converted as it is, while small files built byte
 * by byte test the pixel order and the handling of damage. In both cases splitIcon cuts a result
 * back into images, so the tests can look at sizes and pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "content/embedded_package.h"
#include "shell/x11/window_icon.h"

namespace {

struct IconImage {
    unsigned long width, height;
    std::vector<unsigned long> pixels;
};

// The list holds a width, a height and then width times height pixels, image after image. An image
// whose pixels run past the end is not returned.
std::vector<IconImage> splitIcon(const std::vector<unsigned long>& icon) {
    std::vector<IconImage> images;
    std::size_t at = 0;
    while (at + 2 <= icon.size()) {
        IconImage image {icon[at], icon[at + 1], {}};
        const std::size_t count = image.width * image.height;
        at += 2;
        if (at + count > icon.size()) break;
        image.pixels.assign(icon.begin() + static_cast<std::ptrdiff_t>(at),
                            icon.begin() + static_cast<std::ptrdiff_t>(at + count));
        at += count;
        images.push_back(std::move(image));
    }
    EXPECT_EQ(at, icon.size()) << "trailing data";
    return images;
}

void put16(std::vector<unsigned char>& bytes, std::uint32_t value) {
    bytes.push_back(value & 0xFF);
    bytes.push_back((value >> 8) & 0xFF);
}
// Low half first, so 40 is stored as 28 00 00 00, the byte order of .ico files.
void put32(std::vector<unsigned char>& bytes, std::uint32_t value) {
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

// A one-entry .ico with a 2 x 2 32-bit bitmap (bottom-up rows, BGRA).
std::vector<unsigned char> bitmapIco(const std::uint32_t (&bottomUpArgb)[4]) {
    std::vector<unsigned char> bytes;
    put16(bytes, 0);
    put16(bytes, 1);
    put16(bytes, 1);
    // The mask has one bit per pixel, but each row is padded to four bytes: two rows make 8. The
    // data is thus 64 bytes long.
    const std::uint32_t dataSize = 40 + 16 + 8;  // header, pixels, AND mask
    bytes.insert(bytes.end(), {2, 2, 0, 0});
    put16(bytes, 1);
    put16(bytes, 32);
    put32(bytes, dataSize);
    // The image data follows the 6-byte file header and the single 16-byte entry, so it starts at
    // 22 and the file has 86 bytes.
    put32(bytes, 22);
    put32(bytes, 40);
    put32(bytes, 2);
    put32(bytes, 4);  // the height counts the mask too
    put16(bytes, 1);
    put16(bytes, 32);
    // Six zero fields fill the bitmap header up to its 40 bytes.
    for (int i = 0; i < 6; ++i) put32(bytes, 0);
    for (const std::uint32_t pixel : bottomUpArgb) put32(bytes, pixel);
    for (int i = 0; i < 8; ++i) bytes.push_back(0);
    return bytes;
}

}  // namespace

TEST(WindowIcon, CarriesEveryImageOfIconGroup110) {
    const StreamRef stream = openResourceStream(kIconGroupWindow);
    ASSERT_TRUE(stream);
    const std::vector<unsigned char> bytes = readAll(*stream);
    const std::vector<IconImage> images = splitIcon(netWmIconFromIco(bytes.data(), bytes.size()));
    std::vector<unsigned long> sizes;
    for (const IconImage& image : images) {
        EXPECT_EQ(image.width, image.height);
        sizes.push_back(image.width);
    }
    // Sorted because the order of the images within the file does not matter here.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<unsigned long> {16, 32, 48, 64, 128, 256}));
    for (const IconImage& image : images) {
        bool anyOpaque = false;
        // An image that lost its alpha on the way would have no such pixel and would be invisible.
        for (const unsigned long pixel : image.pixels) anyOpaque |= (pixel >> 24) == 0xFF;
        EXPECT_TRUE(anyOpaque) << image.width;
    }
}

TEST(WindowIcon, BitmapEntriesBecomeTopDownArgb) {
    // Bottom row first: (0,1) red, (1,1) half-transparent green; top row blue, white.
    const std::uint32_t pixels[4] = {0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0xFFFFFFFF};
    const std::vector<unsigned char> bytes = bitmapIco(pixels);
    const std::vector<IconImage> images = splitIcon(netWmIconFromIco(bytes.data(), bytes.size()));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].pixels, (std::vector<unsigned long> {0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000, 0x8000FF00}));
}

TEST(WindowIcon, DamagedFilesGiveNoIconRatherThanGarbage) {
    const std::uint32_t pixels[4] = {};
    std::vector<unsigned char> truncated = bitmapIco(pixels);
    // Of 86 bytes 66 remain: the mask and the last three pixels are gone, though the entry still
    // promises 64 bytes of data.
    truncated.resize(truncated.size() - 20);
    std::vector<unsigned char> wrongType = bitmapIco(pixels);
    wrongType[2] = 2;  // a cursor file
    std::vector<unsigned char> farOffset = bitmapIco(pixels);
    // The low byte of the data offset: 22 becomes 255, beyond the end of the file.
    farOffset[18] = 0xFF;
    for (const auto& bytes : {truncated, wrongType, farOffset})
        EXPECT_TRUE(netWmIconFromIco(bytes.data(), bytes.size()).empty());
    EXPECT_TRUE(netWmIconFromIco(nullptr, 0).empty());
}
