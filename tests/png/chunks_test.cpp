// The CRC-32 of chunks and the Paeth predictor's tie rules.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string_view>

#include "png/Crc32.h"
#include "png/ImageData.h"

namespace {

TEST(PngCrc32, StandardValuesAndContinuation)
{
    const std::string_view check = "123456789";
    EXPECT_EQ(png::Crc32Update(0, check.data(), check.size()), 0xCBF43926u);
    EXPECT_EQ(png::Crc32Update(0x12345678u, nullptr, 0), 0x12345678u);
    // IEND's stored CRC is that of its type alone.
    EXPECT_EQ(png::Crc32Update(0, "IEND", 4), 0xAE426082u);
    // Split anywhere, the running value continues exactly; lengths around the
    // eight-byte stride compared with zlib's CRC.
    std::string data;
    for (int i = 0; i < 100; ++i) data.push_back(char(i * 37 + 11));
    for (std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 100u}) {
        const auto expected = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(length)));
        EXPECT_EQ(png::Crc32Update(0, data.data(), length), expected) << length;
        for (std::size_t cut = 0; cut <= length; cut += 3)
            EXPECT_EQ(png::Crc32Update(png::Crc32Update(0, data.data(), cut), data.data() + cut, length - cut), expected);
    }

    const png::TCrcTable table = png::BuildCrcTable();
    const auto* reference = get_crc_table();
    for (std::size_t n = 0; n < 256; ++n) ASSERT_EQ(table[n], std::uint32_t(reference[n])) << n;
    // Released and built again on the next use.
    png::ReleaseCrcTable();
    EXPECT_EQ(png::Crc32Update(0, check.data(), check.size()), 0xCBF43926u);
}

TEST(PngPaeth, TiesGoToLeftThenUpThenUpperLeft)
{
    // p = left + up - upper-left; pa, pb, pc its distances to left, up and
    // upper-left.
    struct TCase {
        std::uint8_t Left, Up, UpLeft, Expected;
    };
    const TCase cases[] = {
        {7, 7, 7, 7},        // pa = pb = pc = 0: left
        {8, 11, 10, 8},      // p = 9: pa = pc = 1 < pb = 2: left
        {11, 8, 10, 8},      // p = 9: pb = pc = 1 < pa = 2: up
        {15, 5, 10, 10},     // p = 10: pc = 0 < pa = pb = 5: upper-left
        {20, 10, 30, 10},    // p = 0: pb = 10 < pa = 20 < pc = 30: up
        {100, 0, 50, 50},    // p = 50: pc = 0: upper-left
        {255, 255, 0, 255},  // p = 510, no wrap: pa = pb = 255 < pc: left
        {0, 0, 255, 0},      // p = -255, signed: pa = pb = 255 < pc = 510: left
    };
    for (const TCase& c : cases)
        EXPECT_EQ(png::PaethNeighbour(c.Left, c.Up, c.UpLeft), c.Expected)
            << int(c.Left) << " " << int(c.Up) << " " << int(c.UpLeft);
}

}  // namespace
