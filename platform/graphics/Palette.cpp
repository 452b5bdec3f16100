/*
 * Creates, copies, frees and searches the colour tables behind palette handles. A handle is a
 * plain pointer to a heap record, and the creating functions all end in one allocation helper, so
 * each handle they return owns a separate table until DeletePalette frees it. Lookups accept a
 * null handle and answer with an empty table, black or index 0.
 */
#include "platform/graphics/Palette.h"

#include <algorithm>
#include <array>
#include <new>

#include "platform/core/Exceptions.h"

namespace platform {

struct TPaletteData {
    std::vector<TPaletteEntry> Entries;
};

namespace {

const std::vector<TPaletteEntry> kNoEntries;

HPALETTE MakePalette(std::vector<TPaletteEntry> entries)
{
    return Allocating([&] { return new TPaletteData{std::move(entries)}; });
}

}  // namespace

HPALETTE CreatePalette(const TLogPalette& record)
{
    if (record.palVersion != PaletteVersion) return nullptr;
    const std::size_t count = std::min(record.palPalEntry.size(), MaxPaletteEntries);
    return MakePalette(std::vector<TPaletteEntry>(record.palPalEntry.begin(), record.palPalEntry.begin() + count));
}

HPALETTE CreatePalette(TLogPalette&& record)
{
    // Checked before anything is moved, so a refused record keeps its entries.
    if (record.palVersion != PaletteVersion) return nullptr;
    if (record.palPalEntry.size() > MaxPaletteEntries) record.palPalEntry.resize(MaxPaletteEntries);
    return MakePalette(std::move(record.palPalEntry));
}

void DeletePalette(HPALETTE palette) { delete palette; }

HPALETTE CopyPalette(HPALETTE palette)
{
    if (!palette) return nullptr;
    return MakePalette(palette->Entries);
}

std::size_t PaletteEntryCount(HPALETTE palette) { return palette ? palette->Entries.size() : 0; }

// The reference points into the palette itself and dies with it; without a palette it refers to
// the shared empty vector.
const std::vector<TPaletteEntry>& PaletteEntries(HPALETTE palette) { return palette ? palette->Entries : kNoEntries; }

TColor PaletteColor(HPALETTE palette, std::size_t index)
{
    if (!palette || index >= palette->Entries.size()) return clBlack;
    const TPaletteEntry& e = palette->Entries[index];
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

std::uint8_t NearestPaletteIndex(HPALETTE palette, TColor color)
{
    return NearestPaletteIndex(palette, color, MaxPaletteEntries);
}

std::uint8_t NearestPaletteIndex(HPALETTE palette, TColor color, std::size_t limit)
{
    if (!palette) return 0;
    const TColor rgb = ColorToRGB(color);
    const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    // The cap at 256 lets the result fit a byte; with no entries or a limit of 0 the loop is
    // skipped and 0 is returned.
    const std::size_t count = std::min({palette->Entries.size(), limit, MaxPaletteEntries});
    std::size_t best = 0;
    // Above the largest possible distance, 3 · 255² = 195075, so the first entry is always
    // accepted.
    int bestDistance = 1 << 30;
    for (std::size_t i = 0; i < count; ++i) {
        const TPaletteEntry& e = palette->Entries[i];
        const int dr = e.peRed - r, dg = e.peGreen - g, db = e.peBlue - b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            // Nothing later can be nearer, and the first exact match is also the lowest index.
            if (distance == 0) break;
        }
    }
    return std::uint8_t(best);
}

namespace {

constexpr std::array<TPaletteEntry, MaxPaletteEntries> HalftoneEntries()
{
    std::array<TPaletteEntry, MaxPaletteEntries> entries{};
    std::size_t at = 0;
    // Blue runs fastest: r = 1, g = 2, b = 3 lands at 36 + 12 + 3 = 51 and holds (51, 102, 153).
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                entries[at++] = TPaletteEntry{std::uint8_t(51 * r), std::uint8_t(51 * g), std::uint8_t(51 * b), 0};
    // round(255 k / 41): never one of the cube's grays (multiples of 51).
    for (int k = 1; k <= 40; ++k) {
        // Rounds in integers by adding half the divisor: k = 1 gives 551 / 82 = 6, k = 40 gives
        // 20441 / 82 = 249.
        const auto gray = std::uint8_t((2 * 255 * k + 41) / 82);
        entries[at++] = TPaletteEntry{gray, gray, gray, 0};
    }
    return entries;
}

// Every bitmap that turns 8-bit without a palette gets one of these, a
// picture load among them: made at compile time, copied in one go.
constexpr std::array<TPaletteEntry, MaxPaletteEntries> Halftone = HalftoneEntries();

}  // namespace

HPALETTE CreateHalftonePalette()
{
    return MakePalette(std::vector<TPaletteEntry>(Halftone.begin(), Halftone.end()));
}

}  // namespace platform
