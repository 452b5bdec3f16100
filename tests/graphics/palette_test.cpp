// Logical palettes: what a palette holds, colour look-up and nearest
// matching, and the structure of the halftone palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/graphics/Palette.h"

using namespace platform;

namespace {

TLogPalette Record(std::initializer_list<TPaletteEntry> entries)
{
    TLogPalette record;
    record.palPalEntry = entries;
    return record;
}

}  // namespace

TEST(Palette, HoldsExactlyTheEntriesBuilt)
{
    TPaletteHandle palette(CreatePalette(Record({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}})));
    ASSERT_TRUE(palette);
    EXPECT_EQ(PaletteEntryCount(palette.get()), 3u);
    EXPECT_EQ(PaletteEntries(palette.get())[2], (TPaletteEntry{7, 8, 9, 0}));
    EXPECT_EQ(PaletteColor(palette.get(), 1), RGB(4, 5, 6));
    // Past the entries, and without a palette, every index is black.
    EXPECT_EQ(PaletteColor(palette.get(), 3), clBlack);
    EXPECT_EQ(PaletteColor(palette.get(), 255), clBlack);
    EXPECT_EQ(PaletteColor(nullptr, 0), clBlack);
    EXPECT_EQ(PaletteEntryCount(nullptr), 0u);
    EXPECT_TRUE(PaletteEntries(nullptr).empty());

    // A copy is a palette of its own.
    TPaletteHandle copy(CopyPalette(palette.get()));
    EXPECT_NE(copy.get(), palette.get());
    EXPECT_EQ(PaletteEntries(copy.get()), PaletteEntries(palette.get()));
    palette.reset();
    EXPECT_EQ(PaletteColor(copy.get(), 2), RGB(7, 8, 9));
    EXPECT_EQ(CopyPalette(nullptr), nullptr);
}

TEST(Palette, CutsLongRecordsAndRefusesOtherVersions)
{
    TLogPalette record;
    record.palPalEntry.resize(300);
    record.palPalEntry[255] = {9, 9, 9, 0};
    TPaletteHandle palette(CreatePalette(record));
    EXPECT_EQ(PaletteEntryCount(palette.get()), 256u);
    EXPECT_EQ(PaletteColor(palette.get(), 255), RGB(9, 9, 9));

    record.palVersion = 0x200;
    EXPECT_EQ(CreatePalette(record), nullptr);

    // An empty record makes an empty palette, not a missing one.
    TPaletteHandle empty(CreatePalette(TLogPalette{}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(PaletteEntryCount(empty.get()), 0u);
    EXPECT_EQ(NearestPaletteIndex(empty.get(), clWhite), 0);
}

TEST(Palette, NearestIndexTakesTheLeastDistanceAndTheLowestOnTies)
{
    TPaletteHandle palette(
        CreatePalette(Record({{0, 0, 0, 0}, {100, 100, 100, 0}, {200, 0, 0, 0}, {100, 100, 100, 0}, {255, 255, 255, 0}})));
    const struct {
        TColor color;
        std::size_t limit;
        int expected;
    } cases[] = {
        {RGB(100, 100, 100), 256, 1},  // exact, and the lower of two equal entries
        {RGB(190, 10, 10), 256, 2},
        {RGB(240, 250, 250), 256, 4},
        {RGB(50, 50, 50), 256, 0},     // equally far from 0 and 1: the lower
        {RGB(240, 250, 250), 2, 1},    // only the first two entries count
        {RGB(10, 10, 10), 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestPaletteIndex(palette.get(), c.color, c.limit), c.expected) << std::hex << c.color;
    EXPECT_EQ(NearestPaletteIndex(palette.get(), RGB(190, 10, 10)), 2);
    EXPECT_EQ(NearestPaletteIndex(nullptr, clWhite), 0);
}

TEST(HalftonePalette, IsTheColourCubeAndAGrayRampWithNoColourTwice)
{
    TPaletteHandle palette(CreateHalftonePalette());
    const auto& entries = PaletteEntries(palette.get());
    ASSERT_EQ(entries.size(), 256u);

    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                EXPECT_EQ(PaletteColor(palette.get(), std::size_t(36 * r + 6 * g + b)), RGB(51 * r, 51 * g, 51 * b));
    EXPECT_EQ(PaletteColor(palette.get(), 0), clBlack);
    EXPECT_EQ(PaletteColor(palette.get(), 215), clWhite);
    EXPECT_EQ(PaletteColor(palette.get(), 216), RGB(6, 6, 6));
    EXPECT_EQ(PaletteColor(palette.get(), 255), RGB(249, 249, 249));

    std::set<int> grays;
    std::set<TColor> colors;
    for (const TPaletteEntry& e : entries) {
        colors.insert(RGB(e.peRed, e.peGreen, e.peBlue));
        if (e.peRed == e.peGreen && e.peGreen == e.peBlue) grays.insert(e.peRed);
    }
    EXPECT_EQ(colors.size(), 256u);
    ASSERT_EQ(grays.size(), 46u);
    EXPECT_EQ(*grays.begin(), 0);
    EXPECT_EQ(*grays.rbegin(), 255);
    int widest = 0, previous = 0;
    for (int gray : grays) {
        widest = std::max(widest, gray - previous);
        previous = gray;
    }
    EXPECT_LE(widest, 7);

    // Every entry's own colour matches back to its index; colours in between
    // go to the nearest entry.
    for (std::size_t i = 0; i < 256; ++i)
        ASSERT_EQ(NearestPaletteIndex(palette.get(), PaletteColor(palette.get(), i)), i);
    EXPECT_EQ(NearestPaletteIndex(palette.get(), RGB(250, 5, 5)), 180);   // red, 36 · 5
    EXPECT_EQ(NearestPaletteIndex(palette.get(), RGB(130, 130, 130)), 236);  // gray 131, k = 21
    EXPECT_EQ(NearestPaletteIndex(palette.get(), RGB(52, 52, 52)), 43);    // the cube's gray 51: 36 + 6 + 1
}
