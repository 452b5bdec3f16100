// The pure row stages of PNG image data: undoing a row filter (every filter
// type, the SSE2 pixel loops and the carried-neighbour Paeth), the Paeth
// predictor, the interlace pass table and the row lengths. They touch
// nothing but the bytes they are given. Reading rows out of the image data
// chunks and converting them is the per-load decoder's (PNGDecoder.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace png {

// The row filter types of the format; the byte in front of every row.
enum TFilterType : std::uint8_t {
    ftNone = 0,
    ftSub = 1,
    ftUp = 2,
    ftAverage = 3,
    ftPaeth = 4,
};

// The Paeth choice among the left, upper and upper-left bytes; ties go to
// Left, then Up, then UpLeft.
std::uint8_t PaethNeighbour(std::uint8_t left, std::uint8_t up, std::uint8_t upLeft);

// Undoes filter type filterType in place on the count bytes at row, prior
// being the reconstructed row above (all zeros for the first row of a picture
// or pass) and bpp the distance to the byte on the left (at least 1). Sums
// wrap modulo 256. Unknown filter types (5 to 255) leave the row as it is.
void UnfilterRow(std::uint8_t filterType, std::uint8_t* row, const std::uint8_t* prior, std::size_t bpp,
                 std::size_t count);

// One pass of the seven-pass interlacing; Mask has bit 0x80 >> (column mod 8)
// set for every column the pass covers.
struct TInterlacePass {
    std::uint32_t RowStart;
    std::uint32_t ColumnStart;
    std::uint32_t RowStep;
    std::uint32_t ColumnStep;
    std::uint8_t Mask;
};

inline constexpr std::array<TInterlacePass, 7> InterlacePasses{{
    {0, 0, 8, 8, 0x80},
    {0, 4, 8, 8, 0x08},
    {4, 0, 8, 4, 0x88},
    {0, 2, 4, 4, 0x22},
    {2, 0, 4, 2, 0xAA},
    {0, 1, 2, 2, 0x55},
    {1, 0, 2, 1, 0xFF},
}};

// Bytes of one filtered row without its filter type byte: width pixels of
// samplesPerPixel samples of bitDepth bits, packed samples rounded up to a
// whole byte. 64-bit so that no width and depth of a header can overflow it.
constexpr std::uint64_t RowLength(std::uint64_t width, unsigned bitDepth, unsigned samplesPerPixel)
{
    return (width * bitDepth + 7) / 8 * samplesPerPixel;
}

// Pixels of a row that a pass covers (0 when the row is not wider than the
// pass's column start).
constexpr std::uint64_t PassWidth(std::uint64_t width, const TInterlacePass& pass)
{
    return width > pass.ColumnStart ? (width + pass.ColumnStep - 1 - pass.ColumnStart) / pass.ColumnStep : 0;
}

}  // namespace png
