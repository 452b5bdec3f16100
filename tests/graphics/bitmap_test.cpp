// TBitmap: row layout of every pixel format, resizing and its refusal,
// pixel-format changes that keep the image, palettes with too few entries,
// assignment, transparent drawing and the BMP file form.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

using namespace platform;

namespace {

// pfCustom is left out: the first test expects SetPixelFormat to refuse it, so a loop over this
// list would throw there.
constexpr TPixelFormat kAllFormats[] = {TPixelFormat::pfDevice, TPixelFormat::pf1bit,  TPixelFormat::pf4bit,
                                        TPixelFormat::pf8bit,   TPixelFormat::pf15bit, TPixelFormat::pf16bit,
                                        TPixelFormat::pf24bit,  TPixelFormat::pf32bit};

// The format is set while the bitmap is still empty, so a large size is measured in the wanted
// format and no pixels need converting. The tests rely on the new pixels being zero and on indexed
// formats arriving with a default palette.
std::unique_ptr<TBitmap> MakeBitmap(TPixelFormat format, std::int32_t width, std::int32_t height)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    bitmap->SetSize(width, height);
    return bitmap;
}

// The result owns the palette. A caller that gives it to SetPalette must call release(), because
// the bitmap takes the raw handle over and the palette would otherwise have two owners.
TPaletteHandle MakePalette(std::initializer_list<TPaletteEntry> entries)
{
    TLogPalette record;
    record.palPalEntry = entries;
    return TPaletteHandle(CreatePalette(record));
}

// Copies the whole stored row, padding included, so a comparison also catches stray bytes behind
// the last pixel. Being a copy, it stays valid when the bitmap is converted afterwards, which the
// format round trip needs.
std::vector<std::uint8_t> Row(const TBitmap& bitmap, std::int32_t y)
{
    const std::uint8_t* row = bitmap.ScanLine(y);
    return std::vector<std::uint8_t>(row, row + bitmap.RowBytes());
}

// Puts a little-endian value together byte by byte, so neither alignment nor the host's byte order
// matters. The top byte is widened to unsigned before the shift, since 255 << 24 does not fit an
// int. Bytes 1, 2, 3, 255 give 0xFF030201.
std::uint32_t Get32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

}  // namespace

// Each case paints one pixel in the middle row of three and compares stored bytes, so a wrong
// offset, bit order or row length shows up directly.
TEST(Bitmap, RowsAreTopDownPaddedToFourBytesInEachFormat)
{
    const TColor red = RGB(255, 0, 0), green = RGB(0, 255, 0), white = clWhite;
    const struct {
        TPixelFormat format;
        std::int32_t width;
        // Rows are rounded up to a multiple of four bytes: 33 one-bit pixels need 5 bytes and take
        // 8, five 24-bit pixels need 15 and take 16.
        std::int64_t rowBytes;
        std::int32_t x;
        TColor color;
        // Where the painted pixel's bytes begin in the row; the rest of the row must stay zero.
        // For one-bit pixel 9 that is byte 1, and the second bit from the top there gives 0x40.
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {TPixelFormat::pf1bit, 1, 4, 0, white, 0, {0x80}},  // first pixel in the top bit
        {TPixelFormat::pf1bit, 33, 8, 9, white, 1, {0x40}},
        {TPixelFormat::pf4bit, 9, 8, 1, red, 0, {0x09}},  // the default 16 colours: red is 9
        {TPixelFormat::pf4bit, 9, 8, 2, red, 1, {0x90}},  // first pixel in the high nibble
        {TPixelFormat::pf8bit, 5, 8, 4, red, 4, {180}},   // halftone red, 36 · 5
        {TPixelFormat::pf15bit, 3, 8, 2, red, 4, {0x00, 0x7C}},
        {TPixelFormat::pf16bit, 2, 4, 1, green, 2, {0xE0, 0x07}},
        {TPixelFormat::pf24bit, 5, 16, 4, RGB(1, 2, 3), 12, {3, 2, 1}},
        {TPixelFormat::pf32bit, 3, 12, 2, RGB(1, 2, 3), 8, {3, 2, 1, 255}},
        {TPixelFormat::pfDevice, 1, 4, 0, RGB(1, 2, 3), 0, {3, 2, 1, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(PixelFormatName(c.format)) + " x " + std::to_string(c.x));
        auto bitmap = MakeBitmap(c.format, c.width, 3);
        // Fatal, because the expected row below is built with this length.
        ASSERT_EQ(bitmap->RowBytes(), c.rowBytes);
        // A positive distance of one row length shows that the rows lie top-down in memory without
        // gaps.
        EXPECT_EQ(bitmap->ScanLine(1) - bitmap->ScanLine(0), c.rowBytes);
        bitmap->SetPixelColor(c.x, 1, c.color);

        std::vector<std::uint8_t> expected(std::size_t(c.rowBytes), 0);
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + std::ptrdiff_t(c.offset));
        EXPECT_EQ(Row(*bitmap, 1), expected);
        // The row above must be untouched, which would reveal a pixel written one row too early.
        EXPECT_EQ(Row(*bitmap, 0), std::vector<std::uint8_t>(std::size_t(c.rowBytes), 0));
        // The colours were picked so that their format holds them exactly; RGB(1, 2, 3) is used
        // just with eight bits a channel, as fewer would round it.
        EXPECT_EQ(bitmap->PixelColor(c.x, 1), c.color);
    }
    // With height 2 the valid rows are 0 and 1, so 2 and -1 are the nearest refused values on
    // either side.
    EXPECT_THROW(MakeBitmap(TPixelFormat::pf8bit, 4, 2)->ScanLine(2), EInvalidOperation);
    EXPECT_THROW(MakeBitmap(TPixelFormat::pf8bit, 4, 2)->ScanLine(-1), EInvalidOperation);
    EXPECT_THROW(TBitmap().SetPixelFormat(TPixelFormat::pfCustom), EInvalidOperation);
}

TEST(Bitmap, ResizingKeepsTheTopLeftAndZeroesTheRest)
{
    // At width 3 the one-bit and four-bit rows end inside a byte, so the columns cut off share
    // that byte with kept ones. The 24-bit rows end on a byte boundary.
    for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf24bit}) {
        SCOPED_TRACE(PixelFormatName(format));
        auto bitmap = MakeBitmap(format, 5, 3);
        bitmap->Canvas().Brush.Color = clWhite;
        bitmap->Canvas().FillRect(Rect(0, 0, 5, 3));
        // Shrinking and then growing past the first size shows that the white pixels cut away,
        // such as column 3 or row 2, do not come back.
        bitmap->SetSize(3, 2);
        bitmap->SetSize(9, 4);
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 0; x < 9; ++x)
                EXPECT_EQ(bitmap->PixelColor(x, y), x < 3 && y < 2 ? clWhite : clBlack) << x << "," << y;
    }
    auto bitmap = MakeBitmap(TPixelFormat::pf24bit, 4, 4);
    // A negative width counts as zero and is not an error.
    bitmap->SetSize(-5, 2);
    EXPECT_EQ(bitmap->Width(), 0);
    EXPECT_TRUE(bitmap->Empty());
}

TEST(Bitmap, RefusesSizesPastTheLimitBeforeAllocatingAndStaysUsable)
{
    auto bitmap = MakeBitmap(TPixelFormat::pf32bit, 2, 2);
    bitmap->SetPixelColor(1, 1, RGB(1, 2, 3));
    // The limit is 1 GiB of pixel data: 16384 pixels of 4 bytes make a 64 KiB row, and 16384 such
    // rows reach it exactly, so row 16385 is the first refused.
    const struct {
        TPixelFormat format;
        std::int32_t width, height;
    } refused[] = {
        {TPixelFormat::pf32bit, 40000, 40000},
        {TPixelFormat::pf32bit, 16384, 16385},  // 64 KiB past the limit
        {TPixelFormat::pf32bit, INT32_MAX, INT32_MAX},  // would overflow even 64-bit sums
        {TPixelFormat::pf1bit, INT32_MAX, 5000},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TBitmap fresh;
        fresh.SetPixelFormat(c.format);
        // Written out instead of EXPECT_THROW so that the message can be compared too. FAIL leaves
        // the whole test, not just this round of the loop.
        try {
            fresh.SetSize(c.width, c.height);
            FAIL() << "accepted";
        } catch (const EOutOfResources& e) {
            EXPECT_EQ(e.Message(), "Out of system resources");
        }
        EXPECT_EQ(fresh.Width(), 0);
        // The same size is asked of a bitmap that already has pixels. It is 32-bit whatever the
        // case's format, and every listed size is too large for that as well. The refusal must
        // leave its size and pixels as they were.
        EXPECT_THROW(bitmap->SetSize(c.width, c.height), EOutOfResources);
        EXPECT_EQ(bitmap->Width(), 2);
        EXPECT_EQ(bitmap->Height(), 2);
        EXPECT_EQ(bitmap->PixelColor(1, 1), RGB(1, 2, 3));
    }
    bitmap->SetSize(3, 3);
    EXPECT_EQ(bitmap->PixelColor(1, 1), RGB(1, 2, 3));

    // A format change whose pixels would pass the limit is refused the same way.
    auto narrow = MakeBitmap(TPixelFormat::pf1bit, 33000, 33000);
    // The one-bit image takes 4128 · 33000 bytes, about 136 million, and fits. At 32 bits it would
    // need 132000 · 33000, about 4.4 billion.
    EXPECT_THROW(narrow->SetPixelFormat(TPixelFormat::pf32bit), EOutOfResources);
    EXPECT_EQ(narrow->PixelFormat(), TPixelFormat::pf1bit);
    // 33000 bits are 4125 bytes, rounded up to 4128: the old rows are still in place after the
    // refusal.
    EXPECT_EQ(narrow->RowBytes(), 4128);
}

TEST(Bitmap, PixelFormatChangesKeepTheImage)
{
    // Colours that survive each format from four bits up without loss: channels are 0 or 255, and
    // the default palettes contain them. One-bit bitmaps get black and white alone. Adding an
    // in-between colour here would break the exact comparison after the round trip.
    const std::vector<TColor> rich = {clBlack, clWhite, RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 255, 255)};
    const std::vector<TColor> mono = {clBlack, clWhite};
    for (TPixelFormat format : kAllFormats) {
        SCOPED_TRACE(PixelFormatName(format));
        const auto& colors = format == TPixelFormat::pf1bit ? mono : rich;
        auto bitmap = MakeBitmap(TPixelFormat::pf24bit, 7, 3);
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 7; ++x) bitmap->SetPixelColor(x, y, colors[std::size_t(x + y) % colors.size()]);
        const auto before = Row(*bitmap, 2);

        bitmap->SetPixelFormat(format);
        EXPECT_EQ(bitmap->PixelFormat(), format);
        // Pixel (3, 1) was painted with index 3 + 1 = 4, which is RGB(0, 255, 255) in the rich
        // list and wraps to black in the mono one.
        EXPECT_EQ(bitmap->PixelColor(3, 1), colors[4 % colors.size()]);
        EXPECT_EQ(IsIndexedFormat(format), bitmap->Palette() != nullptr);
        bitmap->SetPixelFormat(TPixelFormat::pf24bit);
        // Compares all 24 bytes, 21 of pixels and 3 of padding, so the conversion back must also
        // leave the padding zero.
        EXPECT_EQ(Row(*bitmap, 2), before);
    }
}

TEST(Bitmap, ToAnIndexedFormatEachPixelTakesTheNearestPaletteColour)
{
    auto bitmap = MakeBitmap(TPixelFormat::pf24bit, 3, 1);
    bitmap->SetPixelColor(0, 0, RGB(250, 5, 5));
    bitmap->SetPixelColor(1, 0, RGB(130, 130, 130));
    bitmap->SetPixelColor(2, 0, RGB(20, 200, 30));
    bitmap->SetPixelFormat(TPixelFormat::pf8bit);  // no palette yet: the halftone one
    ASSERT_EQ(PaletteEntryCount(bitmap->Palette()), 256u);
    // The fourth byte is padding. Gray 130 lands on entry 236, which the next check shows to be
    // gray 131.
    EXPECT_EQ(Row(*bitmap, 0), (std::vector<std::uint8_t>{180, 236, 25, 0}));
    EXPECT_EQ(bitmap->PixelColor(1, 0), RGB(131, 131, 131));

    // A palette of the bitmap's own is used as it is; a 4-bit pixel can only
    // reach the first 16 entries.
    auto own = MakeBitmap(TPixelFormat::pf24bit, 3, 1);
    own->SetPixelColor(0, 0, RGB(250, 5, 5));
    own->SetPixelColor(1, 0, RGB(10, 10, 240));
    own->SetPixelColor(2, 0, RGB(90, 90, 90));
    TLogPalette record;
    // Twenty entries are more than a four-bit index can name. Gray fills all but red at 3 and blue
    // at 19, so a search that runs past entry 15 would pick blue and be noticed.
    record.palPalEntry.resize(20, TPaletteEntry{100, 100, 100, 0});
    record.palPalEntry[3] = {255, 0, 0, 0};
    record.palPalEntry[19] = {0, 0, 255, 0};
    own->SetPalette(CreatePalette(record));
    own->SetPixelFormat(TPixelFormat::pf4bit);
    // The high nibble is the red pixel. The low one is the blue pixel, for which gray is nearer
    // than red; of the equal grays the first, entry 0, is taken.
    EXPECT_EQ(Row(*own, 0)[0], 0x30);  // red at 3, and blue's own entry 19 is out of reach
    EXPECT_EQ(own->PixelColor(2, 0), RGB(100, 100, 100));

    // Widening keeps the indices; narrowing matches colours again.
    own->SetPixelFormat(TPixelFormat::pf8bit);
    // A fresh colour match would also find 3 for this pixel, so the value alone shows that the
    // index survived the wider layout.
    EXPECT_EQ(Row(*own, 0)[0], 3);
    own->SetPixelFormat(TPixelFormat::pf1bit);  // entries 0 and 1 are both gray
    EXPECT_EQ(own->PixelColor(0, 0), RGB(100, 100, 100));
}

TEST(Bitmap, IndicesPastThePaletteDrawAsBlack)
{
    auto bitmap = MakeBitmap(TPixelFormat::pf8bit, 4, 1);
    bitmap->SetPalette(MakePalette({{255, 0, 0, 0}, {0, 255, 0, 0}}).release());
    // Two valid indices, then the first one past the two-entry palette and the highest a byte can
    // hold.
    std::uint8_t* row = bitmap->ScanLine(0);
    row[0] = 0;
    row[1] = 1;
    row[2] = 2;
    row[3] = 255;
    EXPECT_EQ(bitmap->PixelColor(1, 0), RGB(0, 255, 0));
    EXPECT_EQ(bitmap->PixelColor(2, 0), clBlack);

    auto target = MakeBitmap(TPixelFormat::pf24bit, 4, 1);
    // The target starts white so that black pixels prove the out-of-range indices were drawn, not
    // skipped.
    target->Canvas().Brush.Color = clWhite;
    target->Canvas().FillRect(Rect(0, 0, 4, 1));
    target->Canvas().Draw(0, 0, *bitmap);
    EXPECT_EQ(Row(*target, 0), (std::vector<std::uint8_t>{0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0}));

    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    // Offset 12 is the fourth pixel, index 255. It becomes black with a fourth byte of 255, as a
    // palette colour does.
    EXPECT_EQ(Get32(bitmap->ScanLine(0) + 12), 0xFF000000u);

    // Without any palette every index is black.
    auto bare = MakeBitmap(TPixelFormat::pf8bit, 2, 1);
    bare->ScanLine(0)[0] = 7;
    // The 8-bit bitmap came with a default palette, so it has to be taken away first.
    bare->SetPalette(nullptr);
    EXPECT_EQ(bare->PixelColor(0, 0), clBlack);
}

TEST(Bitmap, DeviceAndThirtyTwoBitShareTheirBytes)
{
    auto bitmap = MakeBitmap(TPixelFormat::pf32bit, 2, 1);
    // The fourth bytes are 0 and 128, neither of them the 255 a conversion fills in, so a switch
    // that rebuilt the pixels would change them.
    const std::uint8_t bytes[8] = {1, 2, 3, 0, 4, 5, 6, 128};
    std::memcpy(bitmap->ScanLine(0), bytes, 8);
    bitmap->SetPixelFormat(TPixelFormat::pfDevice);
    EXPECT_EQ(std::memcmp(bitmap->ScanLine(0), bytes, 8), 0);
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(std::memcmp(bitmap->ScanLine(0), bytes, 8), 0);
    // From a format without a fourth byte it becomes 255.
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(Get32(bitmap->ScanLine(0)), 0xFF030201u);
}

TEST(Bitmap, AssignCopiesEverythingAndResetEmpties)
{
    auto source = MakeBitmap(TPixelFormat::pf4bit, 3, 2);
    source->SetPixelColor(2, 1, RGB(255, 0, 0));
    source->SetTransparentColor(RGB(255, 0, 0));
    source->SetTransparent(true);

    TBitmap copy;
    copy.Assign(*source);
    EXPECT_EQ(copy.PixelFormat(), TPixelFormat::pf4bit);
    EXPECT_EQ(copy.Width(), 3);
    EXPECT_EQ(copy.Height(), 2);
    EXPECT_EQ(Row(copy, 1), Row(*source, 1));
    ASSERT_NE(copy.Palette(), nullptr);
    // The copy must have a palette of its own with equal entries; a shared handle would be left
    // dangling when the source goes.
    EXPECT_NE(copy.Palette(), source->Palette());
    EXPECT_EQ(PaletteEntries(copy.Palette()), PaletteEntries(source->Palette()));
    EXPECT_TRUE(copy.Transparent());
    EXPECT_EQ(copy.TransparentColor(), RGB(255, 0, 0));
    // The source is destroyed before the last read, so the copy's pixels and palette must not
    // depend on it.
    source.reset();
    EXPECT_EQ(copy.PixelColor(2, 1), RGB(255, 0, 0));

    copy.Reset();
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(copy.Width(), 0);
    EXPECT_EQ(copy.PixelFormat(), TPixelFormat::pfDevice);
    EXPECT_EQ(copy.Palette(), nullptr);
    EXPECT_FALSE(copy.Transparent());
    EXPECT_EQ(copy.TransparentColor(), clNone);
}

TEST(Bitmap, TransparentDrawingLeavesTheKeyColourOut)
{
    auto picture = MakeBitmap(TPixelFormat::pf24bit, 2, 2);
    picture->SetPixelColor(0, 0, RGB(10, 20, 30));
    picture->SetPixelColor(1, 0, RGB(0, 255, 0));
    picture->SetPixelColor(0, 1, RGB(0, 255, 0));  // bottom left: the key when none is set
    picture->SetPixelColor(1, 1, RGB(40, 50, 60));

    const struct {
        TColor key;
        bool transparent;
        // The pixels in reading order: top left, top right, bottom left, bottom right. White
        // stands for a pixel left out, since the canvas is white.
        TColor expected[4];
    } cases[] = {
        {clNone, false, {RGB(10, 20, 30), RGB(0, 255, 0), RGB(0, 255, 0), RGB(40, 50, 60)}},
        {clNone, true, {RGB(10, 20, 30), clWhite, clWhite, RGB(40, 50, 60)}},
        {RGB(10, 20, 30), true, {clWhite, RGB(0, 255, 0), RGB(0, 255, 0), RGB(40, 50, 60)}},
    };
    for (const auto& c : cases) {
        picture->SetTransparentColor(c.key);
        picture->SetTransparent(c.transparent);
        // Same size and stretched to twice the size.
        for (std::int32_t scale : {1, 2}) {
            auto canvas = MakeBitmap(TPixelFormat::pfDevice, 5, 5);
            canvas->Canvas().Brush.Color = clWhite;
            canvas->Canvas().FillRect(Rect(0, 0, 5, 5));
            canvas->Canvas().StretchDraw(Rect(1, 1, 1 + 2 * scale, 1 + 2 * scale), *picture);
            for (std::int32_t y = 0; y < 5; ++y)
                for (std::int32_t x = 0; x < 5; ++x) {
                    const bool inside = x >= 1 && y >= 1 && x < 1 + 2 * scale && y < 1 + 2 * scale;
                    // Maps a canvas pixel back to its source pixel. At scale 2, canvas (3, 2)
                    // gives row (2 - 1) / 2 = 0 and column (3 - 1) / 2 = 1, so expected[1].
                    // Outside the rectangle the canvas must remain white.
                    const TColor expected =
                        inside ? c.expected[((y - 1) / scale) * 2 + (x - 1) / scale] : clWhite;
                    EXPECT_EQ(canvas->PixelColor(x, y), expected) << x << "," << y << " scale " << scale;
                }
        }
    }
}

TEST(Bitmap, BmpFileHeaderFieldsAndRowOrder)
{
    auto bitmap = MakeBitmap(TPixelFormat::pf8bit, 3, 2);
    bitmap->SetPalette(MakePalette({{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}}).release());
    bitmap->ScanLine(0)[0] = 1;  // top row
    bitmap->ScanLine(1)[2] = 2;  // bottom row

    TMemoryStream stream;
    bitmap->SaveToStream(stream);
    const std::uint8_t* p = stream.Memory();
    // File header, info header and three palette entries of four bytes make 66. The two rows are
    // padded from 3 to 4 bytes, so the file has 74.
    const std::uint32_t offset = 14 + 40 + 3 * 4;
    ASSERT_EQ(stream.Size(), offset + 2 * 4);
    EXPECT_EQ(p[0], 'B');
    EXPECT_EQ(p[1], 'M');
    EXPECT_EQ(Get32(p + 2), offset + 8);  // file size
    EXPECT_EQ(Get32(p + 6), 0u);
    EXPECT_EQ(Get32(p + 10), offset);
    const std::uint8_t* info = p + 14;
    EXPECT_EQ(Get32(info + 0), 40u);
    EXPECT_EQ(Get32(info + 4), 3u);
    EXPECT_EQ(Get32(info + 8), 2u);  // positive height: bottom-up
    EXPECT_EQ(Get16(info + 12), 1);
    EXPECT_EQ(Get16(info + 14), 8);
    EXPECT_EQ(Get32(info + 16), 0u);  // uncompressed
    EXPECT_EQ(Get32(info + 20), 8u);
    EXPECT_EQ(Get32(info + 32), 3u);  // colours used
    EXPECT_EQ(Get32(info + 36), 0u);
    EXPECT_EQ(Get32(p + 54), 0x000A141Eu);  // blue 30, green 20, red 10, 0
    // The third palette entry, at 54 + 2 · 4: red 70, green 80, blue 90, stored blue first.
    EXPECT_EQ(Get32(p + 62), 0x0046505Au);
    // The bottom row, with its 2 in the third column, comes first in the file although ScanLine
    // counts from the top.
    EXPECT_EQ(std::vector<std::uint8_t>(p + offset, p + offset + 8),
              (std::vector<std::uint8_t>{0, 0, 2, 0, 1, 0, 0, 0}));

    // 5-6-5 words carry their bit fields after the header.
    auto words = MakeBitmap(TPixelFormat::pf16bit, 1, 1);
    TMemoryStream wordStream;
    words->SaveToStream(wordStream);
    EXPECT_EQ(Get16(wordStream.Memory() + 28), 16);
    // Compression 3 says that channel masks follow; the first is red's, 0xF800. The three masks
    // take 12 bytes, which moves the pixel data to offset 66.
    EXPECT_EQ(Get32(wordStream.Memory() + 30), 3u);
    EXPECT_EQ(Get32(wordStream.Memory() + 54), 0xF800u);
    EXPECT_EQ(Get32(wordStream.Memory() + 10), 14u + 40 + 12);
}

TEST(Bitmap, BmpFilesReadBackInEveryFormat)
{
    for (TPixelFormat format : kAllFormats) {
        SCOPED_TRACE(PixelFormatName(format));
        // Thirteen pixels leave padding in the formats below 32 bits, and an odd height has a
        // middle row that a flip would leave in place.
        auto bitmap = MakeBitmap(format, 13, 5);
        for (std::int32_t y = 0; y < 5; ++y)
            for (std::int32_t x = 0; x < 13; ++x) bitmap->SetPixelColor(x, y, RGB(x * 19, y * 50, 255 - x * 7));
        // Byte 7 is the fourth byte of pixel 1. The value 77 differs from both 0 and 255, so a
        // reader or writer that filled in a constant would fail.
        if (BitsPerPixel(format) == 32) bitmap->ScanLine(3)[7] = 77;  // a fourth byte travels as stored

        TMemoryStream stream;
        bitmap->SaveToStream(stream);
        stream.SetPosition(0);
        TBitmap loaded;
        loaded.LoadFromStream(stream);
        // The file records 32 bits per pixel and nothing of pfDevice, so such a bitmap comes back
        // as pf32bit with the same bytes.
        EXPECT_EQ(loaded.PixelFormat(), format == TPixelFormat::pfDevice ? TPixelFormat::pf32bit : format);
        ASSERT_EQ(loaded.Width(), 13);
        ASSERT_EQ(loaded.Height(), 5);
        for (std::int32_t y = 0; y < 5; ++y) EXPECT_EQ(Row(loaded, y), Row(*bitmap, y)) << "row " << y;
        EXPECT_EQ(PaletteEntries(loaded.Palette()), PaletteEntries(IsIndexedFormat(format) ? bitmap->Palette() : nullptr));
    }

    // Through a file too.
    auto bitmap = MakeBitmap(TPixelFormat::pf24bit, 2, 2);
    bitmap->SetPixelColor(1, 0, RGB(1, 2, 3));
    const auto path = std::filesystem::temp_directory_path() / "bitmap_test_file.bmp";
    bitmap->SaveToFile(path);
    TBitmap loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.PixelColor(1, 0), RGB(1, 2, 3));
    std::filesystem::remove(path);
}

TEST(Bitmap, BmpReaderRefusesBrokenFilesAndKeepsTheBitmap)
{
    auto good = MakeBitmap(TPixelFormat::pf24bit, 4, 4);
    TMemoryStream saved;
    good->SaveToStream(saved);
    const std::vector<std::uint8_t> file(saved.Memory(), saved.Memory() + saved.Size());

    // Keeps the first size bytes of the good file and writes bytes over them from at on. The patch
    // must fit in the part kept, as the copy does not extend the data.
    const auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes, std::size_t size) {
        std::vector<std::uint8_t> data(file.begin(), file.begin() + std::ptrdiff_t(std::min(size, file.size())));
        std::copy(bytes.begin(), bytes.end(), data.begin() + std::ptrdiff_t(at));
        return data;
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
        // An oversized claim must fail as EOutOfResources; for the other cases any Exception will
        // do. The claimed 40000 is 0x9C40, stored as 0x40, 0x9C, 0, 0 for width and again for
        // height.
        bool tooLarge;
    } cases[] = {
        {"not BM", patched(0, {'P', 'N'}, file.size()), false},
        {"pixel data cut short", patched(0, {}, file.size() - 1), false},
        {"2 bits per pixel", patched(28, {2, 0}, file.size()), false},
        {"run-length compressed", patched(30, {1, 0, 0, 0}, file.size()), false},
        {"negative width", patched(18, {0xFF, 0xFF, 0xFF, 0xFF}, file.size()), false},
        {"40000 x 40000 claimed", patched(18, {0x40, 0x9C, 0, 0, 0x40, 0x9C, 0, 0}, file.size()), true},
        {"header cut short", patched(0, {}, 20), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream;
        stream.WriteBuffer(c.data.data(), std::int64_t(c.data.size()));
        stream.SetPosition(0);
        // Differs from the file in size and format, so a load that changed the bitmap before
        // failing shows in the checks below.
        auto bitmap = MakeBitmap(TPixelFormat::pf8bit, 2, 2);
        if (c.tooLarge)
            EXPECT_THROW(bitmap->LoadFromStream(stream), EOutOfResources);
        else
            EXPECT_THROW(bitmap->LoadFromStream(stream), Exception);
        EXPECT_EQ(bitmap->Width(), 2);
        EXPECT_EQ(bitmap->PixelFormat(), TPixelFormat::pf8bit);
        EXPECT_NE(bitmap->Palette(), nullptr);
    }
}
