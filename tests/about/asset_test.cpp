// The About window's picture as it is stored: a baseline JFIF (what the JPEG
// reader takes) of the size the window lays out.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/TestFiles.h"

namespace {

unsigned u16be(const std::vector<std::uint8_t>& b, std::size_t at) { return unsigned(b.at(at)) << 8 | b.at(at + 1); }

}  // namespace

TEST(AboutPictureAsset, IsABaselineJfifOf319By163WithThreeComponents)
{
    const auto b = AboutPictureBytes();
    ASSERT_FALSE(b.empty()) << AboutPicturePath;
    EXPECT_NEAR(double(b.size()), 9730.0, 300.0);

    ASSERT_EQ(u16be(b, 0), 0xFFD8u) << "SOI";
    ASSERT_EQ(u16be(b, 2), 0xFFE0u) << "APP0 first";
    EXPECT_EQ(std::string(b.begin() + 6, b.begin() + 11), std::string("JFIF\0", 5));

    // Walk the marker segments up to the start of the scan.
    std::size_t at = 2;
    int frames = 0;
    while (at + 4 <= b.size()) {
        ASSERT_EQ(b[at], 0xFF) << "at " << at;
        const std::uint8_t marker = b[at + 1];
        const unsigned length = u16be(b, at + 2);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            ++frames;
            EXPECT_EQ(marker, 0xC0) << "baseline sequential (SOF0) only";
            EXPECT_EQ(b[at + 4], 8) << "8 bits per sample";
            EXPECT_EQ(u16be(b, at + 5), 163u);
            EXPECT_EQ(u16be(b, at + 7), 319u);
            EXPECT_EQ(b[at + 9], 3) << "components";
        }
        if (marker == 0xDA) break;  // SOS: entropy-coded data follows
        at += 2 + length;
    }
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(u16be(b, b.size() - 2), 0xFFD9u) << "EOI";
}
