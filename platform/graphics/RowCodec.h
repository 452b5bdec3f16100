// TRowCodec: reads runs of a bitmap row as colour quads and writes them back,
// for every pixel format a bitmap can take. Private to the bitmap layer.
//
// A quad is four bytes blue, green, red, A. Reading gives A = the fourth byte
// for the 4-byte formats (pfDevice, pf32bit) and 255 for every other format;
// writing stores A only into the 4-byte formats. Indexed pixels read as their
// palette colour (black past the palette's entries) and are written as the
// nearest of the entries the pixel can hold (2 for pf1bit, 16 for pf4bit).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

namespace platform {

// Pixels of a sub-byte row: pf1bit most significant bit first, pf4bit high
// nibble first.
inline unsigned GetPixelIndex(const std::uint8_t* row, std::int64_t x, int bits)
{
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
    default: return row[x];
    }
}

inline void SetPixelIndex(std::uint8_t* row, std::int64_t x, int bits, unsigned index)
{
    switch (bits) {
    case 1: {
        const auto bit = std::uint8_t(0x80u >> (x & 7));
        row[x >> 3] = std::uint8_t((index & 1u) ? row[x >> 3] | bit : row[x >> 3] & ~bit);
        break;
    }
    case 4:
        if (x & 1)
            row[x >> 1] = std::uint8_t((row[x >> 1] & 0xF0u) | (index & 0x0Fu));
        else
            row[x >> 1] = std::uint8_t((row[x >> 1] & 0x0Fu) | ((index & 0x0Fu) << 4));
        break;
    default: row[x] = std::uint8_t(index);
    }
}

// pfDevice and pf32bit share one byte layout; copies between them move bytes.
inline bool Is32BitLayout(TPixelFormat format)
{
    return format == TPixelFormat::pf32bit || format == TPixelFormat::pfDevice;
}

inline bool SameLayout(TPixelFormat a, TPixelFormat b) { return a == b || (Is32BitLayout(a) && Is32BitLayout(b)); }

class TRowCodec {
public:
    TRowCodec(TPixelFormat format, HPALETTE palette);

    TPixelFormat Format() const { return FFormat; }
    int Bits() const { return FBits; }

    void Read(const std::uint8_t* row, std::int64_t x, std::int64_t count, std::uint8_t* quads) const;
    void Write(std::uint8_t* row, std::int64_t x, std::int64_t count, const std::uint8_t* quads);

    // The pixel value a colour is stored as: the palette index for indexed
    // formats, else the little-endian bytes of the pixel.
    std::uint32_t Encode(TColor rgb);

private:
    std::uint8_t Nearest(std::uint8_t b, std::uint8_t g, std::uint8_t r);

    TPixelFormat FFormat;
    int FBits;
    HPALETTE FPalette;
    std::size_t FUsable = 0;  // palette entries a pixel can address
    // Indexed formats only: each index's quad (black past the palette),
    // made by the first read.
    const std::uint8_t (*Colors() const)[4];
    mutable bool FColorsMade = false;
    mutable std::uint8_t FColors[256][4];
    // Nearest-entry cache for indexed writes: key rgb + 1 (0 empty).
    std::vector<std::uint32_t> FCacheKeys;
    std::vector<std::uint8_t> FCacheIndices;
};

}  // namespace platform
