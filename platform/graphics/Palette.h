// Logical palettes: the colour tables of indexed bitmaps.
//
// A palette is reached through a handle (HPALETTE). CreatePalette makes one
// from a logical palette record; whoever receives the handle owns it and
// releases it with DeletePalette (or hands it to a bitmap, which then owns it).
// A handle of 0 means "no palette".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Colors.h"

namespace platform {

struct TPaletteEntry {
    std::uint8_t peRed = 0;
    std::uint8_t peGreen = 0;
    std::uint8_t peBlue = 0;
    std::uint8_t peFlags = 0;
    friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};
static_assert(sizeof(TPaletteEntry) == 4, "a palette entry is four bytes");

inline constexpr std::uint16_t PaletteVersion = 0x300;
inline constexpr std::size_t MaxPaletteEntries = 256;

// The logical palette record: a version and the entries in index order.
struct TLogPalette {
    std::uint16_t palVersion = PaletteVersion;
    std::vector<TPaletteEntry> palPalEntry;
};

struct TPaletteData;
using HPALETTE = TPaletteData*;

// Makes a palette holding exactly the record's entries (at most 256; more are
// cut off). Returns 0 for a record of another version.
HPALETTE CreatePalette(const TLogPalette& record);
// The same, taking the record's entries over instead of copying them.
HPALETTE CreatePalette(TLogPalette&& record);
void DeletePalette(HPALETTE palette);
HPALETTE CopyPalette(HPALETTE palette);

// Number of entries of the palette (0 for no palette).
std::size_t PaletteEntryCount(HPALETTE palette);
// The entries, in index order (empty for no palette).
const std::vector<TPaletteEntry>& PaletteEntries(HPALETTE palette);
// The entry's colour; an index past the entries gives black.
TColor PaletteColor(HPALETTE palette, std::size_t index);
// Index of the entry nearest to the colour (least squared distance in RGB,
// the lowest index on ties); 0 for a palette without entries. System colours
// are resolved first (ColorToRGB).
std::uint8_t NearestPaletteIndex(HPALETTE palette, TColor color);
// The same among the first `limit` entries only (the indices a 1- or 4-bit
// pixel can hold).
std::uint8_t NearestPaletteIndex(HPALETTE palette, TColor color, std::size_t limit);

// The display's halftone palette. 256 entries, all of them different:
//   0 ..  215  a 6 × 6 × 6 colour cube, index 36·r + 6·g + b with each level
//              0, 51, 102, 153, 204 or 255 (so 0 is black, 215 white);
//   216 .. 255 forty grays strictly between black and white, entry 215 + k
//              holding round(255 · k / 41) for k = 1 … 40 (6, 12, 19, …, 249).
// With the cube's six grays they make a ramp of 46 grays, no step wider than
// 7. Because no colour appears twice, matching an entry's own colour gives
// back its index: an 8-bit value stored as an index, rendered as its colour
// and matched back survives unchanged (the alpha planes of stretched
// drawing rely on that).
HPALETTE CreateHalftonePalette();

struct TPaletteDeleter {
    void operator()(HPALETTE palette) const { DeletePalette(palette); }
};
// Owns a palette handle for its lifetime.
using TPaletteHandle = std::unique_ptr<TPaletteData, TPaletteDeleter>;

}  // namespace platform
