// TCanvas: clipped fills and pixels, BitBlt against a pixel model (clipping,
// blocks partly outside either bitmap, format pairs, overlap within one
// bitmap), StretchBlt in both modes on small known rows, and the canvas's
// calls into a graphic's drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"

using namespace platform;

namespace {

// The caller owns the bitmap. Tests read pixels they never painted and expect clBlack, so they
// rely on a freshly sized bitmap starting out black in every format.
std::unique_ptr<TBitmap> MakeBitmap(TPixelFormat format, std::int32_t width, std::int32_t height)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    bitmap->SetSize(width, height);
    return bitmap;
}

// Colours every format keeps exactly (pf1bit: the first two only).
const TColor kColors[] = {clBlack, clWhite, RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 255, 255)};

// Fills the bitmap with a repeating pattern in which neighbours differ, so a copy that is off by
// one column or row shows up. With five colours a step right moves the index by 3 and a step down
// by 2 (7 % 5); with two colours both steps flip it, which gives a checkerboard. Pixel (2, 1) with
// seed 1 takes index (6 + 7 + 1) % 5 = 4.
void Paint(TBitmap& bitmap, int seed)
{
    const std::size_t n = bitmap.PixelFormat() == TPixelFormat::pf1bit ? 2 : 5;
    for (std::int32_t y = 0; y < bitmap.Height(); ++y)
        for (std::int32_t x = 0; x < bitmap.Width(); ++x)
            bitmap.SetPixelColor(x, y, kColors[std::size_t(x * 3 + y * 7 + seed) % n]);
}

// Takes a snapshot in row order, so pixel (x, y) is at index y * Width + x. The values are copied
// out, which lets a test compare against them after the bitmap has been drawn on.
std::vector<TColor> Pixels(const TBitmap& bitmap)
{
    std::vector<TColor> pixels;
    for (std::int32_t y = 0; y < bitmap.Height(); ++y)
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) pixels.push_back(bitmap.PixelColor(x, y));
    return pixels;
}

// A one-row 24-bit bitmap of gray levels.
std::unique_ptr<TBitmap> GrayRow(const std::vector<int>& levels)
{
    auto bitmap = MakeBitmap(TPixelFormat::pf24bit, std::int32_t(levels.size()), 1);
    for (std::size_t x = 0; x < levels.size(); ++x)
        bitmap->SetPixelColor(std::int32_t(x), 0, RGB(levels[x], levels[x], levels[x]));
    return bitmap;
}

// Reads row 0 and the red channel alone, which is enough for gray pixels because GrayRow writes
// the same level to all three channels.
std::vector<int> GrayLevels(const TBitmap& bitmap)
{
    std::vector<int> levels;
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) levels.push_back(GetRValue(bitmap.PixelColor(x, 0)));
    return levels;
}

// Stands in for a picture and draws nothing: it notes which canvas and rectangle each call passed.
// W and H are plain fields so that a test can make the graphic empty halfway through.
struct TRecordingGraphic : TGraphic {
    std::int32_t W = 3, H = 2;
    std::vector<std::pair<TCanvas*, TRect>> Calls;
    void LoadFromStream(TStream&) override {}
    std::int32_t Width() const override { return W; }
    std::int32_t Height() const override { return H; }
    void DrawToCanvas(TCanvas& canvas, const TRect& rect) override { Calls.emplace_back(&canvas, rect); }
};

}  // namespace

TEST(Canvas, FillRectIsClippedInEveryFormat)
{
    for (TPixelFormat format : {TPixelFormat::pfDevice, TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                                TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit,
                                TPixelFormat::pf32bit}) {
        SCOPED_TRACE(PixelFormatName(format));
        auto bitmap = MakeBitmap(format, 19, 4);
        // Red has no place among the two colours used for pf1bit, so that format is filled with
        // white.
        const TColor color = format == TPixelFormat::pf1bit ? clWhite : RGB(255, 0, 0);
        // The clip reaches below the four-row bitmap, so it limits columns only; the bitmap's own
        // edge has to limit the rows.
        bitmap->Canvas().SetClipRect(Rect(0, 0, 12, 9));
        bitmap->Canvas().Brush.Color = color;
        // The clip cuts columns 3-16 down to 3-11. In pf1bit that range starts and ends inside a
        // byte, and in pf4bit it starts on the second half of one, so the neighbouring pixels in
        // those bytes must survive.
        bitmap->Canvas().FillRect(Rect(3, 1, 17, 3));
        bitmap->Canvas().FillRect(Rect(-5, 3, 1, 10));  // reaches past the bitmap
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 0; x < 19; ++x) {
                // The first term is the clipped first block; the second is the single pixel left
                // of the second block, whose columns -5 to 0 and rows 3 to 9 meet the bitmap only
                // at (0, 3).
                const bool filled = (x >= 3 && x < 12 && y >= 1 && y < 3) || (x == 0 && y == 3);
                EXPECT_EQ(bitmap->PixelColor(x, y), filled ? color : clBlack) << x << "," << y;
            }
        if (BitsPerPixel(format) == 32) {
            // This is the fourth byte of pixel (3, 1), the first one filled: a fill stores 255
            // there along with the colour.
            EXPECT_EQ(bitmap->ScanLine(1)[3 * 4 + 3], 255);
        }
    }
    // Whole rows take the row-doubling path; rows above stay as they were.
    for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        SCOPED_TRACE(PixelFormatName(format));
        auto bitmap = MakeBitmap(format, 7, 11);
        const TColor color = format == TPixelFormat::pf1bit ? clWhite : RGB(255, 0, 0);
        bitmap->Canvas().Brush.Color = color;
        // Nine rows are filled. Doubling gives 1, 2, 4 and 8 finished rows, so the last step has
        // to copy just one row and not run past the bitmap's end.
        bitmap->Canvas().FillRect(Rect(-3, 2, 30, 11));
        for (std::int32_t y = 0; y < 11; ++y)
            for (std::int32_t x = 0; x < 7; ++x)
                EXPECT_EQ(bitmap->PixelColor(x, y), y >= 2 ? color : clBlack) << x << "," << y;
    }
    auto gray = MakeBitmap(TPixelFormat::pf24bit, 2, 1);
    // clBtnFace names a system colour rather than an RGB value, so the fill has to resolve it
    // before storing; the pixel then reads back as what ColorToRGB returns.
    gray->Canvas().Brush.Color = clBtnFace;
    gray->Canvas().FillRect(Rect(0, 0, 2, 1));
    EXPECT_EQ(gray->PixelColor(1, 0), ColorToRGB(clBtnFace));
}

TEST(Canvas, PixelsAndClipRect)
{
    auto bitmap = MakeBitmap(TPixelFormat::pf24bit, 4, 4);
    TCanvas& canvas = bitmap->Canvas();
    EXPECT_EQ(canvas.ClipRect(), Rect(0, 0, 4, 4));
    canvas.SetClipRect(Rect(1, 1, 3, 3));
    // Of these three writes only (2, 2) lies inside the clip. (0, 0) is in the bitmap but outside
    // the clip, and (9, 9) is outside both; such writes are dropped without an error.
    canvas.SetPixel(0, 0, clWhite);
    canvas.SetPixel(2, 2, clWhite);
    canvas.SetPixel(9, 9, clWhite);
    EXPECT_EQ(canvas.Pixel(0, 0), clBlack);
    EXPECT_EQ(canvas.Pixel(2, 2), clWhite);
    // Reading outside the bitmap gives black instead of failing.
    EXPECT_EQ(canvas.Pixel(-1, 2), clBlack);
    canvas.ResetClipRect();
    canvas.SetPixel(0, 0, clWhite);
    EXPECT_EQ(canvas.Pixel(0, 0), clWhite);

    // Locks are counted: after two locks and one unlock the canvas is still locked. The third
    // unlock has no lock to match and must leave the canvas unlocked.
    canvas.Lock();
    canvas.Lock();
    canvas.Unlock();
    EXPECT_TRUE(canvas.Locked());
    canvas.Unlock();
    canvas.Unlock();
    EXPECT_FALSE(canvas.Locked());
}

TEST(Canvas, BitBltCopiesWhatLiesInsideBothBitmapsAndTheClip)
{
    // pf1bit is paired only with itself, because Paint gives the other formats five colours and a
    // one-bit target could not hold them all.
    const struct {
        TPixelFormat from, to;
    } pairs[] = {
        {TPixelFormat::pf24bit, TPixelFormat::pf24bit}, {TPixelFormat::pf1bit, TPixelFormat::pf1bit},
        {TPixelFormat::pf4bit, TPixelFormat::pf4bit},   {TPixelFormat::pf8bit, TPixelFormat::pf24bit},
        {TPixelFormat::pf24bit, TPixelFormat::pf4bit},  {TPixelFormat::pf16bit, TPixelFormat::pf32bit},
        {TPixelFormat::pfDevice, TPixelFormat::pf15bit},
    };
    // Each row gives the target corner, the size, the source corner, an optional clip and the
    // result BitBlt should return. The result is false when no pixel is left to copy after
    // clipping, which includes a block of zero width.
    const struct {
        std::int32_t x, y, w, h, sx, sy;
        std::optional<TRect> clip;
        bool copies;
    } blocks[] = {
        {1, 1, 3, 2, 2, 1, {}, true},
        {-2, -1, 5, 4, 0, 0, {}, true},       // target block past the top-left
        {6, 4, 5, 5, 1, 1, {}, true},         // and past the bottom-right
        {2, 2, 5, 5, -2, -1, {}, true},       // source block past its top-left
        {0, 0, 9, 7, 3, 2, {}, true},         // and past its bottom-right
        {0, 0, 9, 7, 0, 0, Rect(2, 1, 5, 4), true},
        {3, 1, 4, 4, 0, 0, Rect(-3, 0, 4, 2), true},
        {10, 0, 2, 2, 0, 0, {}, false},       // all outside the target
        {0, 0, 2, 2, 7, 0, {}, false},        // all outside the source
        {0, 0, 4, 4, 0, 0, Rect(5, 5, 9, 9), false},
        {0, 0, 0, 3, 0, 0, {}, false},
    };
    for (const auto& pair : pairs)
        for (const auto& b : blocks) {
            SCOPED_TRACE(std::string(PixelFormatName(pair.from)) + " to " + PixelFormatName(pair.to) + ", block at " +
                         std::to_string(b.x) + "," + std::to_string(b.y) + " from " + std::to_string(b.sx) + "," +
                         std::to_string(b.sy));
            const bool mono = pair.from == TPixelFormat::pf1bit || pair.to == TPixelFormat::pf1bit;
            auto source = MakeBitmap(pair.from, 7, 5);
            auto target = MakeBitmap(pair.to, 8, 6);
            Paint(*source, 1);
            // Source and target need different patterns, or a missing copy would go unnoticed.
            // With two colours only the seed's parity counts, so seed 3 would paint the same
            // checkerboard as the source's seed 1; seed 0 gives the opposite one.
            Paint(*target, mono ? 0 : 3);
            const auto before = Pixels(*target);
            if (b.clip) target->Canvas().SetClipRect(*b.clip);

            EXPECT_EQ(BitBlt(target->Canvas(), b.x, b.y, b.w, b.h, source->Canvas(), b.sx, b.sy), b.copies);

            // A clip may reach past the bitmap, as Rect(-3, 0, 4, 2) does, so the model cuts it to
            // the 8 by 6 target, here to Rect(0, 0, 4, 2).
            const TRect clip = IntersectRect(target->Canvas().ClipRect(), Rect(0, 0, 8, 6));
            for (std::int32_t y = 0; y < 6; ++y)
                for (std::int32_t x = 0; x < 8; ++x) {
                    // Maps a target pixel back to the source pixel it should come from. For the
                    // block at 2,2 from -2,-1, target (4, 3) maps to source (0, 0) and is copied,
                    // while target (2, 2) maps to (-2, -1) and keeps its old colour.
                    const std::int32_t fx = x - b.x + b.sx, fy = y - b.y + b.sy;
                    const bool copied = x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h && x >= clip.Left &&
                                        x < clip.Right && y >= clip.Top && y < clip.Bottom && fx >= 0 && fx < 7 &&
                                        fy >= 0 && fy < 5;
                    // Colours are compared rather than bytes, so the same check serves pairs of
                    // different formats; it works because the painted colours come through each
                    // tested conversion unchanged.
                    const TColor expected = copied ? source->PixelColor(fx, fy) : before[std::size_t(y * 8 + x)];
                    ASSERT_EQ(target->PixelColor(x, y), expected) << x << "," << y;
                }
        }
}

TEST(Canvas, BitBltWithinOneBitmapCopiesTheBlockAsItWas)
{
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf4bit, TPixelFormat::pf1bit}) {
        // The offsets cover a move down and right, a move up and left, and a move along the same
        // rows. A copy in one fixed direction would overwrite source pixels before reading them in
        // at least one of these. With offset 3,0 the block's last column also falls off the right
        // edge.
        for (const auto& [dx, dy] : {std::pair{2, 1}, std::pair{-1, -2}, std::pair{3, 0}}) {
            SCOPED_TRACE(std::string(PixelFormatName(format)) + " by " + std::to_string(dx) + "," + std::to_string(dy));
            auto bitmap = MakeBitmap(format, 9, 7);
            Paint(*bitmap, 2);
            const auto before = Pixels(*bitmap);
            const std::int32_t sx = 2, sy = 2, w = 5, h = 4;
            ASSERT_TRUE(BitBlt(bitmap->Canvas(), sx + dx, sy + dy, w, h, bitmap->Canvas(), sx, sy));
            for (std::int32_t y = 0; y < 7; ++y)
                for (std::int32_t x = 0; x < 9; ++x) {
                    const bool inside = x >= sx + dx && x < sx + dx + w && y >= sy + dy && y < sy + dy + h;
                    // Looks up the source pixel in the snapshot, not in the bitmap, which has
                    // changed by now. With offset 2,1 the target pixel (4, 3) reads index (3 - 1)
                    // * 9 + 4 - 2 = 20, which is pixel (2, 2).
                    const std::size_t from = inside ? std::size_t((y - dy) * 9 + x - dx) : std::size_t(y * 9 + x);
                    ASSERT_EQ(bitmap->PixelColor(x, y), before[from]) << x << "," << y;
                }
        }
    }
}

TEST(Canvas, DeviceAndThirtyTwoBitCopiesKeepAllFourBytes)
{
    auto picture = MakeBitmap(TPixelFormat::pf32bit, 3, 2);
    // The values stay at or below 177, so none wraps and no two bytes of the picture are equal.
    // The fourth byte of each pixel is neither 0 nor 255, so a copy that reset it would fail the
    // comparison.
    for (std::int32_t y = 0; y < 2; ++y)
        for (int i = 0; i < 12; ++i) picture->ScanLine(y)[i] = std::uint8_t(y * 100 + i * 7);
    auto screen = MakeBitmap(TPixelFormat::pfDevice, 5, 4);
    ASSERT_TRUE(BitBlt(screen->Canvas(), 1, 1, 3, 2, picture->Canvas(), 0, 0));
    auto back = MakeBitmap(TPixelFormat::pf32bit, 3, 2);
    ASSERT_TRUE(BitBlt(back->Canvas(), 0, 0, 3, 2, screen->Canvas(), 1, 1));
    for (std::int32_t y = 0; y < 2; ++y) {
        // The block was drawn at column 1, so its bytes start 4 into the screen row; 12 bytes are
        // three whole pixels.
        EXPECT_EQ(std::memcmp(screen->ScanLine(1 + y) + 4, picture->ScanLine(y), 12), 0);
        EXPECT_EQ(std::memcmp(back->ScanLine(y), picture->ScanLine(y), 12), 0);
    }
    // A stretch that happens to keep the size is the same plain copy.
    auto stretched = MakeBitmap(TPixelFormat::pfDevice, 3, 2);
    SetStretchBltMode(stretched->Canvas(), HALFTONE);
    ASSERT_TRUE(StretchBlt(stretched->Canvas(), 0, 0, 3, 2, picture->Canvas(), 0, 0, 3, 2));
    EXPECT_EQ(std::memcmp(stretched->ScanLine(1), picture->ScanLine(1), 12), 0);
}

TEST(Canvas, StretchBltSamplesOrAveragesSourcePixels)
{
    const std::vector<int> source = {10, 20, 30, 40};
    // COLORONCOLOR takes the source pixel at x * 4 / width, rounded down: for width 6, column 4
    // reads 16 / 6 = 2, level 30. HALFTONE takes the plain average of every source pixel the
    // target pixel touches, without weighting partial cover: for width 6, column 1 spans 0.67 to
    // 1.33, touches pixels 0 and 1 and gives 15.
    const struct {
        int mode;
        std::int32_t width;
        std::vector<int> expected;
    } cases[] = {
        {COLORONCOLOR, 8, {10, 10, 20, 20, 30, 30, 40, 40}},
        {COLORONCOLOR, 2, {10, 30}},
        {COLORONCOLOR, 3, {10, 20, 30}},
        {COLORONCOLOR, 6, {10, 10, 20, 30, 30, 40}},
        {HALFTONE, 8, {10, 10, 20, 20, 30, 30, 40, 40}},
        {HALFTONE, 2, {15, 35}},
        {HALFTONE, 3, {15, 25, 35}},            // overlapping blocks 0-1, 1-2, 2-3
        {HALFTONE, 6, {10, 15, 20, 30, 35, 40}},
        {HALFTONE, 1, {25}},
    };
    auto from = GrayRow(source);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode == HALFTONE ? "HALFTONE" : "COLORONCOLOR") + " to " + std::to_string(c.width));
        auto to = MakeBitmap(TPixelFormat::pf24bit, c.width, 1);
        // The setter returns the mode it replaces, which also shows that a new canvas starts in
        // COLORONCOLOR.
        EXPECT_EQ(SetStretchBltMode(to->Canvas(), c.mode), COLORONCOLOR);
        ASSERT_TRUE(StretchBlt(to->Canvas(), 0, 0, c.width, 1, from->Canvas(), 0, 0, 4, 1));
        EXPECT_EQ(GrayLevels(*to), c.expected);
    }

    // Both axes, rounding to nearest, the fourth byte averaged with the colour.
    auto square = MakeBitmap(TPixelFormat::pf32bit, 2, 2);
    const std::uint8_t rows[2][8] = {{10, 0, 0, 0, 20, 0, 0, 255}, {30, 0, 0, 255, 45, 0, 0, 255}};
    std::memcpy(square->ScanLine(0), rows[0], 8);
    std::memcpy(square->ScanLine(1), rows[1], 8);
    auto one = MakeBitmap(TPixelFormat::pfDevice, 1, 1);
    SetStretchBltMode(one->Canvas(), HALFTONE);
    ASSERT_TRUE(StretchBlt(one->Canvas(), 0, 0, 1, 1, square->Canvas(), 0, 0, 2, 2));
    EXPECT_EQ(one->ScanLine(0)[0], 26);   // 105 / 4
    EXPECT_EQ(one->ScanLine(0)[3], 191);  // 765 / 4
}

TEST(Canvas, StretchBltClipsAndSkipsSourcePixelsOutsideTheBitmap)
{
    auto from = GrayRow({10, 20, 30, 40});
    for (int mode : {COLORONCOLOR, HALFTONE}) {
        SCOPED_TRACE(mode);
        // Target block starting left of the bitmap: only its visible part is drawn.
        auto to = GrayRow({99, 99, 99, 99, 99});
        SetStretchBltMode(to->Canvas(), mode);
        // The scale comes from the whole block of 8, not from its visible part, so column x reads
        // source pixel (x + 2) / 2: column 0 starts at level 20 and column 4 gets 40. The factor
        // is exactly 2, so both modes give the same row.
        ASSERT_TRUE(StretchBlt(to->Canvas(), -2, 0, 8, 1, from->Canvas(), 0, 0, 4, 1));
        EXPECT_EQ(GrayLevels(*to), (std::vector<int>{20, 20, 30, 30, 40}));

        // A source block starting left of the source: the pixels that map
        // there keep the target's own.
        to = GrayRow({99, 99, 99, 99, 99, 99, 99, 99});
        SetStretchBltMode(to->Canvas(), mode);
        // Columns 0 and 1 map to source pixel -1, which doesn't exist, so they stay at 99; columns
        // 2 and 3 map to pixel 0.
        ASSERT_TRUE(StretchBlt(to->Canvas(), 0, 0, 8, 1, from->Canvas(), -1, 0, 4, 1));
        EXPECT_EQ(GrayLevels(*to), (std::vector<int>{99, 99, 10, 10, 20, 20, 30, 30}));

        // The target still holds the previous result. Only columns 3 and 4 are redrawn, from
        // source pixels 1 and 2, which puts 20 and 30 between the old values.
        to->Canvas().SetClipRect(Rect(3, 0, 5, 1));
        ASSERT_TRUE(StretchBlt(to->Canvas(), 0, 0, 8, 1, from->Canvas(), 0, 0, 4, 1));
        EXPECT_EQ(GrayLevels(*to), (std::vector<int>{99, 99, 10, 20, 30, 20, 30, 30}));
        // A negative width is refused rather than drawn mirrored, and a source block that starts
        // past the last source pixel has nothing to give; both return false.
        EXPECT_FALSE(StretchBlt(to->Canvas(), 0, 0, -8, 1, from->Canvas(), 0, 0, 4, 1));
        EXPECT_FALSE(StretchBlt(to->Canvas(), 0, 0, 8, 1, from->Canvas(), 5, 0, 4, 1));
    }

    // Within one bitmap the source is read as it was before the stretch.
    auto self = GrayRow({10, 20, 30, 40, 0, 0, 0, 0});
    // Written in place from left to right, column 1 would get level 10 before column 2 reads it as
    // its source, and the 20 would be lost.
    ASSERT_TRUE(StretchBlt(self->Canvas(), 0, 0, 8, 1, self->Canvas(), 0, 0, 4, 1));
    EXPECT_EQ(GrayLevels(*self), (std::vector<int>{10, 10, 20, 20, 30, 30, 40, 40}));
}

TEST(Canvas, AlphaValuesSurviveTheHalftoneRoundTrip)
{
    // An 8-bit value stored as a halftone index, rendered as its colour,
    // stretched with averaging and matched back keeps its value wherever the
    // area it averages is uniform.
    auto plane = MakeBitmap(TPixelFormat::pf8bit, 256, 1);
    // The indices are written straight into the row, so each of the 256 values is present exactly
    // once and no colour matching takes part yet.
    for (int i = 0; i < 256; ++i) plane->ScanLine(0)[i] = std::uint8_t(i);
    plane->SetPixelFormat(TPixelFormat::pfDevice);
    auto stretched = MakeBitmap(TPixelFormat::pfDevice, 512, 3);
    SetStretchBltMode(stretched->Canvas(), HALFTONE);
    // Each target column covers half of one source pixel, so columns 2k and 2k + 1 both come from
    // index k, and all three rows come from the one source row. No average mixes two colours.
    ASSERT_TRUE(StretchBlt(stretched->Canvas(), 0, 0, 512, 3, plane->Canvas(), 0, 0, 256, 1));
    stretched->SetPixelFormat(TPixelFormat::pf8bit);
    for (std::int32_t y = 0; y < 3; ++y)
        for (int x = 0; x < 512; ++x) ASSERT_EQ(stretched->ScanLine(y)[x], x / 2) << x << "," << y;
}

TEST(Canvas, DrawAndStretchDrawCallTheGraphicsOwnDrawing)
{
    auto bitmap = MakeBitmap(TPixelFormat::pfDevice, 10, 10);
    TRecordingGraphic graphic;
    bitmap->Canvas().Draw(5, 6, graphic);
    bitmap->Canvas().StretchDraw(Rect(1, 2, 9, 4), graphic);
    ASSERT_EQ(graphic.Calls.size(), 2u);
    EXPECT_EQ(graphic.Calls[0].first, &bitmap->Canvas());
    // Draw builds the rectangle from the position and the graphic's own size, 5 + 3 and 6 + 2,
    // while StretchDraw passes its rectangle on unchanged.
    EXPECT_EQ(graphic.Calls[0].second, Rect(5, 6, 8, 8));
    EXPECT_EQ(graphic.Calls[1].second, Rect(1, 2, 9, 4));

    graphic.W = 0;
    bitmap->Canvas().Draw(0, 0, graphic);
    EXPECT_EQ(graphic.Calls.size(), 2u);  // an empty graphic draws nothing

    // A bitmap's own drawing copies, stretched when the sizes differ.
    auto picture = GrayRow({10, 20});
    bitmap->Canvas().Draw(2, 3, *picture);
    EXPECT_EQ(bitmap->PixelColor(3, 3), RGB(20, 20, 20));
    SetStretchBltMode(bitmap->Canvas(), HALFTONE);
    bitmap->Canvas().StretchDraw(Rect(0, 0, 4, 1), *picture);
    EXPECT_EQ(bitmap->PixelColor(1, 0), RGB(10, 10, 10));  // one source pixel, not an average
    // Drawing a bitmap in stretched form must leave the canvas's mode as the caller set it.
    EXPECT_EQ(bitmap->Canvas().StretchBltMode(), HALFTONE);
}
