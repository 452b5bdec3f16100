// Every colour type and depth, interlaced or not, under each row filter and
// mixed filters, in odd sizes, with the image data re-split into many chunks
// (empty ones among them) and with or without gAMA, PLTE, tRNS and bKGD:
// encoded by libpng, loaded by the reader and compared pixel by pixel with
// the values the conversion rules give for the source samples.
#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <string>

#include "platform/graphics/Bitmap.h"
#include "png/ColorManager.h"
#include "png/PNGGraphic.h"
#include "support/LibpngEncoder.h"
#include "support/Load.h"

namespace {

using platform::TPixelFormat;
using platform::TPaletteEntry;
using pngtest::TEncodeOptions;
using pngtest::TSourceImage;

// PNG numbers its colour types 0 for gray, 2 for truecolour, 3 for palette, 4 for gray with alpha
// and 6 for truecolour with alpha.
struct TCombination {
    int ColorType;
    int BitDepth;
};

// These are the fifteen pairs the PNG standard permits; depths below 8 exist for gray and palette
// alone, and a palette index is at most 8 bits wide.
constexpr std::array<TCombination, 15> Combinations{{
    {0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16},
    {2, 8}, {2, 16},
    {3, 1}, {3, 2}, {3, 4}, {3, 8},
    {4, 8}, {4, 16},
    {6, 8}, {6, 16},
}};

// The last choice leaves libpng free to pick a filter row by row, so one picture can mix them.
constexpr std::array<int, 6> FilterChoices{PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                                           PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};

struct TSize {
    std::uint32_t Width;
    std::uint32_t Height;
};
// In a 1x1 interlaced picture six of the seven passes are empty. Widths 13 and 33 are no multiple
// of 8, so 1-bit and 4-bit rows end inside a byte.
constexpr std::array<TSize, 4> Sizes{{{1, 1}, {3, 2}, {13, 7}, {33, 17}}};

constexpr std::uint32_t FileGamma = 100000;  // gamma 1.0: the table is not the identity

// A 16-bit sample is scaled down, 65535 becoming 255. Depths under 8 pass through unstretched,
// because for them the result is an index and not a brightness.
std::uint8_t To8(std::uint16_t v, int depth) { return depth == 16 ? std::uint8_t(png::MulDivWord(v, 255, 65535)) : std::uint8_t(v); }

// The index a packed or 8-bit bitmap stores for a gray or palette sample.
std::uint8_t IndexFor(std::uint16_t v, int depth) { return depth == 2 ? std::uint8_t(5 * v) : To8(v, depth); }

// Reads one palette index back from a bitmap of 8 bits per pixel or fewer. Packed formats keep the
// leftmost pixel in the highest bits: at 1 bit, x = 10 is in byte 1, shifted right by 5; at 4
// bits, x = 3 is the low half of byte 1.
std::uint8_t StoredIndex(const platform::TBitmap& bitmap, std::uint32_t x, std::uint32_t y)
{
    const std::uint8_t* row = bitmap.ScanLine(std::int32_t(y));
    switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf1bit: return (row[x / 8] >> (7 - x % 8)) & 1;
    case TPixelFormat::pf4bit: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    default: return row[x];
    }
}

// Alpha samples or a tRNS make a 32-bit picture with alpha.
bool HasTransparency(const TSourceImage& image, const TEncodeOptions& options)
{
    // For a palette picture a tRNS longer than the palette does not count, since libpng leaves it
    // out of the file: two alphas with a one-entry palette mean an opaque result. A true result
    // for types 0, 2 and 3 also means options.Trns is set, which ExpectedColour relies on when it
    // dereferences it.
    return image.ColorType == 4 || image.ColorType == 6 || (options.Trns && image.ColorType != 3) ||
           (options.Trns && image.ColorType == 3 && options.Trns->size() <= image.Palette.size() / 3);
}

TPixelFormat ExpectedFormat(int colorType, int depth, bool transparency)
{
    if (transparency) return TPixelFormat::pf32bit;
    switch (colorType) {
    case 2: return TPixelFormat::pf24bit;
    // There is no 2-bit bitmap format here, so depth 2 is widened to 4 bits, and depth 16 is
    // reduced to 8.
    default: return depth == 1 ? TPixelFormat::pf1bit : depth <= 4 ? TPixelFormat::pf4bit : TPixelFormat::pf8bit;
    }
}

// The 8-bit red, green, blue and alpha of a pixel of a picture with
// transparency: a gray or palette colour as its palette would show it, a
// tRNS key compared with the samples at the file's depth, a palette alpha
// from the tRNS (opaque past its end).
std::array<std::uint8_t, 4> ExpectedColour(const TSourceImage& image, const TEncodeOptions& options, std::uint32_t x,
                                           std::uint32_t y)
{
    const int depth = image.BitDepth;
    // Below 8 bits the sample is stretched to the full range by 255, 85 or 17 for depths 1, 2 and
    // 4, so a 4-bit 9 becomes 153.
    auto gray8 = [&](std::uint16_t v) { return depth >= 8 ? To8(v, depth) : std::uint8_t(v * (255 / ((1 << depth) - 1))); };
    std::array<std::uint8_t, 4> c{};
    switch (image.ColorType) {
    case 0: {
        const std::uint16_t v = image.Sample(x, y, 0);
        // The key is matched before scaling. Several 16-bit values shrink to the same 8-bit gray,
        // and only the one equal to the key may turn transparent.
        c = {gray8(v), gray8(v), gray8(v), std::uint8_t(v == (*options.Trns)[0] ? 0 : 255)};
        break;
    }
    case 2: {
        // All three samples must equal the key; a match in one or two channels leaves the pixel
        // opaque.
        bool keyed = true;
        for (int s = 0; s < 3; ++s) {
            c[std::size_t(s)] = To8(image.Sample(x, y, s), depth);
            keyed = keyed && image.Sample(x, y, s) == (*options.Trns)[std::size_t(s)];
        }
        c[3] = keyed ? 0 : 255;
        break;
    }
    case 3: {
        const std::size_t i = image.Sample(x, y, 0);
        // An index past the end of the palette is expected to show as black.
        for (std::size_t s = 0; s < 3; ++s) c[s] = 3 * i + 2 < image.Palette.size() ? image.Palette[3 * i + s] : 0;
        c[3] = i < options.Trns->size() ? std::uint8_t((*options.Trns)[i]) : 255;
        break;
    }
    case 4: {
        const std::uint8_t v = To8(image.Sample(x, y, 0), depth);
        c = {v, v, v, To8(image.Sample(x, y, 1), depth)};
        break;
    }
    default:
        for (int s = 0; s < 4; ++s) c[std::size_t(s)] = To8(image.Sample(x, y, s), depth);
        break;
    }
    return c;
}

// The palette an opaque picture should carry, with gamma already applied; a null gamma means no
// correction. Truecolour yields an empty list, which Matches takes as nothing to compare.
std::vector<TPaletteEntry> ExpectedPalette(const TSourceImage& image, const std::array<std::uint8_t, 256>* gamma)
{
    auto g = [&](std::uint8_t v) { return gamma ? (*gamma)[v] : v; };
    std::vector<TPaletteEntry> entries;
    if (image.ColorType == 0 || image.ColorType == 4) {
        const int bits = image.ColorType == 4 || image.BitDepth >= 8 ? 8 : image.BitDepth == 2 ? 4 : image.BitDepth;
        const int n = 1 << bits;
        for (int i = 0; i < n; ++i) {
            // An even gray ramp with steps of 255, 17 or 1 for 2, 16 or 256 entries. A 2-bit
            // sample 1 is stored as index 5, and entry 5 is 85, the gray that sample stands for.
            const std::uint8_t v = g(std::uint8_t(255 / (n - 1) * i));
            entries.push_back({v, v, v, 0});
        }
    } else if (image.ColorType == 3) {
        const std::size_t raw = image.Palette.size() / 3;
        auto rawEntry = [&](std::size_t i) {
            if (i >= raw) return TPaletteEntry{};
            return TPaletteEntry{g(image.Palette[3 * i]), g(image.Palette[3 * i + 1]), g(image.Palette[3 * i + 2]), 0};
        };
        if (image.BitDepth == 2) {
            // Pixels of depth 2 are stored as 5 * v, so entries 0, 5, 10 and 15 must hold colours
            // 0 to 3. Dividing by 5 does that and fills the gaps between with the lower neighbour;
            // colours the file lacks stay zero.
            for (std::size_t n = 0; n < 16; ++n) entries.push_back(rawEntry(n / 5));
        } else {
            for (std::size_t n = 0; n < raw; ++n) entries.push_back(rawEntry(n));
        }
    }
    return entries;
}

// Compares one loaded picture with its source; returns the first mismatch.
::testing::AssertionResult Matches(png::TPNGGraphic& graphic, const TSourceImage& image, const TEncodeOptions& options)
{
    std::array<std::uint8_t, 256> table{};
    if (options.Gamma) {
        png::TColorManager reference;
        // The file's integer gamma is 100000 times the real value. The table comes from
        // png::TColorManager itself, so its values are taken as given, and the comparisons below
        // test where it is applied.
        reference.SetGammaPair(float(*options.Gamma / 100000.0), 2.2f);
        table = reference.GammaTable();
    }
    const auto* gamma = options.Gamma ? &table : nullptr;
    auto g = [&](std::uint8_t v) { return gamma ? (*gamma)[v] : v; };

    // Size and format are checked before any pixel, because the loops below run over the source's
    // dimensions and index the rows by the expected bytes per pixel.
    if (graphic.Width() != std::int32_t(image.Width) || graphic.Height() != std::int32_t(image.Height))
        return ::testing::AssertionFailure() << "size " << graphic.Width() << "x" << graphic.Height();
    const bool transparency = HasTransparency(image, options);
    if (graphic.PixelFormat() != ExpectedFormat(image.ColorType, image.BitDepth, transparency))
        return ::testing::AssertionFailure() << "format " << platform::PixelFormatName(graphic.PixelFormat());
    const auto palette = transparency ? std::vector<TPaletteEntry>{} : ExpectedPalette(image, gamma);
    if (!palette.empty() && platform::PaletteEntries(graphic.Palette()) != palette)
        return ::testing::AssertionFailure() << "palette differs";

    const int depth = image.BitDepth;
    for (std::uint32_t y = 0; y < image.Height; ++y) {
        const std::uint8_t* row = graphic.ScanLine(std::int32_t(y));
        for (std::uint32_t x = 0; x < image.Width; ++x) {
            bool same = true;
            if (transparency) {
                const auto c = ExpectedColour(image, options, x, y);
                // Rows hold blue, green, red, alpha, while ExpectedColour returns red first. Gamma
                // applies to the three colours and not to alpha.
                same = row[4 * x] == g(c[2]) && row[4 * x + 1] == g(c[1]) && row[4 * x + 2] == g(c[0]) &&
                       row[4 * x + 3] == c[3];
                if (!same) return ::testing::AssertionFailure() << "pixel " << x << "," << y;
                continue;
            }
            switch (image.ColorType) {
            case 0:
            case 3:
                // Indices are compared without gamma, which for these pictures belongs in the
                // palette checked above.
                same = StoredIndex(graphic, x, y) == IndexFor(image.Sample(x, y, 0), depth);
                break;
            case 2:
                // Sample 0, red, is the last of the pixel's three bytes, hence the offset 2 - s.
                for (int s = 0; s < 3; ++s) same = same && row[3 * x + 2 - std::uint32_t(s)] == g(To8(image.Sample(x, y, s), depth));
                break;
            }
            if (!same) return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        }
    }

    // Transparency is expected in the alpha bytes alone, so this mode must be off even for a file
    // with a tRNS.
    if (graphic.Transparent()) return ::testing::AssertionFailure() << "the bitmap's transparent mode is on";

    if (options.Bkgd) {
        const auto& b = *options.Bkgd;
        platform::TColor expected = b[0];
        // A gray background is expected as an index, even for a 32-bit picture: at depth 2 a value
        // of 1 gives 5. No background is passed through the gamma table.
        if (image.ColorType == 0 || image.ColorType == 4) expected = IndexFor(b[0], depth);
        if (image.ColorType == 2 || image.ColorType == 6)
            expected = platform::RGB(To8(b[0], depth), To8(b[1], depth), To8(b[2], depth));
        if (graphic.BackColor() != expected) return ::testing::AssertionFailure() << "background colour";
    }

    // The expected area is one row high and as wide as the picture. Interlaced, its top is Height
    // / 2, the number of rows in the last pass: 3 for a height of 7, and 0 for a height of 1.
    const std::int32_t movedRows = std::int32_t(options.Interlace ? image.Height / 2 : image.Height);
    if (graphic.ProgressArea() != platform::Rect(0, movedRows, std::int32_t(image.Width), movedRows + 1))
        return ::testing::AssertionFailure() << "progress area";
    return ::testing::AssertionSuccess();
}

TEST(PngDifferential, MatchesLibpngEncodedPictures)
{
    // Counts from 1 to 720 and drives every choice below through remainders, so the number in a
    // failure message identifies the options used. Reordering the loops or arrays changes which
    // options meet which picture.
    std::uint32_t caseNumber = 0;
    for (const TCombination combination : Combinations) {
        for (const bool interlace : {false, true}) {
            for (const int filters : FilterChoices) {
                for (const TSize size : Sizes) {
                    ++caseNumber;
                    const int ct = combination.ColorType;
                    const int depth = combination.BitDepth;
                    // A palette has between 1 and 2^depth entries, so many are shorter than the
                    // depth allows; case 6 at depth 2 gives 3. Truecolour gets 7 for the cases
                    // that write a PLTE.
                    const int paletteSize = ct == 3 ? int(1 + caseNumber % (1u << depth)) : ct == 2 ? 7 : 0;
                    const TSourceImage image =
                        pngtest::RandomImage(size.Width, size.Height, ct, depth, caseNumber, paletteSize);
                    const std::uint16_t top = std::uint16_t((1u << depth) - 1);

                    TEncodeOptions options;
                    options.Interlace = interlace;
                    options.Filters = filters;
                    if (caseNumber % 2) options.Gamma = FileGamma;
                    if (caseNumber % 3 == 0) {
                        if (ct == 0) options.Trns = std::vector<std::uint16_t>{std::uint16_t(top / 3)};
                        if (ct == 2) options.Trns = std::vector<std::uint16_t>{top, std::uint16_t(top / 2), 0};
                        // (libpng writes none longer than the palette.)
                        if (ct == 3) options.Trns = std::vector<std::uint16_t>{0, 128};
                    }
                    // Numbers that leave 1 here are odd, so each picture with a background also
                    // has a gamma.
                    if (caseNumber % 4 == 1) {
                        if (ct == 0 || ct == 4) options.Bkgd = std::vector<std::uint16_t>{std::uint16_t(top / 2)};
                        if (ct == 2 || ct == 6) options.Bkgd = std::vector<std::uint16_t>{top, std::uint16_t(top / 2), 1};
                        if (ct == 3) options.Bkgd = std::vector<std::uint16_t>{0};
                    }
                    // Truecolour may carry a PLTE as a mere suggestion; the expected format and
                    // pixels stay the same with it.
                    options.PaletteInNonPalette = ct == 2 && caseNumber % 5 == 0;

                    const pngtest::Bytes encoded = pngtest::EncodeWithLibpng(image, options);
                    const pngtest::Bytes file =
                        pngtest::RechunkImageData(encoded, caseNumber, int(1 + caseNumber % 9));
                    // The trace stays active to the end of this iteration and so labels both
                    // assertions below. Either one failing ends the whole test, leaving later
                    // cases unrun.
                    SCOPED_TRACE("colour type " + std::to_string(ct) + ", depth " + std::to_string(depth) +
                                 (interlace ? ", interlaced" : "") + ", filters " + std::to_string(filters) + ", " +
                                 std::to_string(size.Width) + "x" + std::to_string(size.Height) + ", case " +
                                 std::to_string(caseNumber));

                    // A new graphic for each case keeps the result of one load from affecting the
                    // next.
                    png::TPNGGraphic graphic;
                    ASSERT_EQ(pngtest::LoadOutcome(graphic, file), "ok");
                    ASSERT_TRUE(Matches(graphic, image, options));
                }
            }
        }
    }
}

}  // namespace
