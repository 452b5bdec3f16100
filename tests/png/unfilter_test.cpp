// The Paeth predictor's tie rules, and row unfiltering against the filters
// written out byte by byte: the pixel-wide loops must agree for every filter,
// pixel size and row length, including rows shorter than a pixel and rows
// that end inside one.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "png/Unfilter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Reference(std::uint8_t filter, Bytes row, const Bytes& prior, std::size_t bpp)
{
    for (std::size_t i = 0; i < row.size(); ++i) {
        const unsigned a = i >= bpp ? row[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
        unsigned add = 0;
        switch (filter) {
        case 1: add = a; break;
        case 2: add = b; break;
        case 3: add = (a + b) / 2; break;
        case 4: add = png::PaethNeighbour(std::uint8_t(a), std::uint8_t(b), std::uint8_t(c)); break;
        default: break;
        }
        row[i] = std::uint8_t(row[i] + add);
    }
    return row;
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

TEST(PngUnfilter, EveryFilterAndPixelSizeMatchesTheBytewiseDefinition)
{
    std::mt19937 random(7);
    for (std::size_t bpp = 1; bpp <= 8; ++bpp)
        for (std::size_t count : {0u, 1u, 2u, 3u, 5u, 7u, 8u, 9u, 24u, 25u, 31u, 96u, 1001u}) {
            // Extremes as well as noise, so that the distances reach ±510
            // and every tie of the Paeth choice turns up.
            Bytes row(count), prior(count);
            for (std::size_t i = 0; i < count; ++i) {
                const unsigned r = random();
                row[i] = (r & 3) == 0 ? std::uint8_t(r & 0x100 ? 255 : 0) : std::uint8_t(r >> 8);
                prior[i] = (r & 12) == 0 ? std::uint8_t(r & 0x200 ? 255 : 0) : std::uint8_t(r >> 16);
            }
            for (unsigned filter : {0u, 1u, 2u, 3u, 4u, 5u, 255u}) {
                Bytes got = row;
                // Guard bytes on both sides catch a loop that strays out of the row.
                Bytes padded(count + 16, 0xA5);
                std::copy(got.begin(), got.end(), padded.begin() + 8);
                png::UnfilterRow(std::uint8_t(filter), padded.data() + 8, prior.data(), bpp, count);
                got.assign(padded.begin() + 8, padded.begin() + 8 + std::ptrdiff_t(count));
                EXPECT_EQ(got, Reference(std::uint8_t(filter), row, prior, bpp))
                    << "filter " << filter << " bpp " << bpp << " count " << count;
                for (std::size_t g = 0; g < 8; ++g) {
                    EXPECT_EQ(padded[g], 0xA5);
                    EXPECT_EQ(padded[count + 8 + g], 0xA5);
                }
            }
        }
}

TEST(PngUnfilter, PaethMatchesThePredictorForEveryTriple)
{
    // Each byte lane of a pixel is its own sequence: even positions are made
    // to reconstruct to a = 0 … 255 (above them c), odd positions carry 0 and
    // become Paeth(a, b, c) (above them b, upper-left c). Lanes take
    // different (b, c) pairs, so every triple passes through the byte-wise
    // loop (1 byte a pixel; 2 shares it) and the pixel-wide one (8 bytes; 3,
    // 4 and 6 share its arithmetic).
    //
    // The predictor for every triple, left varying fastest so that one (b, c)
    // pair's values lie together; raw pointers keep the unoptimised
    // sanitizer build of these loops fast enough.
    std::vector<std::uint8_t> paeth(std::size_t(1) << 24);
    std::uint8_t* table = paeth.data();
    for (std::size_t t = 0; t < paeth.size(); ++t)
        table[t] = png::PaethNeighbour(std::uint8_t(t), std::uint8_t(t >> 16), std::uint8_t(t >> 8));
    const std::uint8_t* predict = table;
    for (std::size_t bpp : {1u, 8u}) {
        const std::size_t count = 512 * bpp;
        Bytes rowBytes(count), priorBytes(count);
        std::uint8_t* row = rowBytes.data();
        std::uint8_t* prior = priorBytes.data();
        for (std::size_t first = 0; first < 65536; first += bpp) {
            for (std::size_t k = 0; k < bpp; ++k) {
                const std::size_t pair = (first + k) % 65536;
                const std::uint8_t b = std::uint8_t(pair >> 8), c = std::uint8_t(pair);
                std::uint8_t left = 0, upLeft = 0;
                for (std::size_t m = 0; m < 512; ++m) {
                    const std::uint8_t up = m % 2 ? b : c;
                    const std::uint8_t predicted = predict[unsigned(up) << 16 | unsigned(upLeft) << 8 | left];
                    const std::uint8_t wanted = m % 2 ? predicted : std::uint8_t(m / 2);
                    prior[m * bpp + k] = up;
                    row[m * bpp + k] = std::uint8_t(wanted - predicted);
                    left = wanted;
                    upLeft = up;
                }
            }
            png::UnfilterRow(4, row, prior, bpp, count);
            for (std::size_t k = 0; k < bpp; ++k) {
                const std::size_t pair = (first + k) % 65536;
                const std::uint8_t b = std::uint8_t(pair >> 8), c = std::uint8_t(pair);
                for (unsigned a = 0; a < 256; ++a) {
                    const std::uint8_t expected = predict[unsigned(b) << 16 | unsigned(c) << 8 | a];
                    if (row[(2 * a + 1) * bpp + k] != expected || row[2 * a * bpp + k] != a)
                        FAIL() << "bpp " << bpp << " a " << a << " b " << int(b) << " c " << int(c);
                }
            }
        }
    }
}

}  // namespace
