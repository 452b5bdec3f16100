// Drawing a PNG picture: the blend formula, the same-size blend, the
// reflection, the stretched path, clipping, and the pictures drawn opaque.
// Every drawing test compares every pixel of the canvas with what it must
// hold, outside the rectangle included.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/core/Exceptions.h"
#include "png/AlphaBlend.h"
#include "png/PNGGraphic.h"
#include "support/LibpngEncoder.h"
#include "support/Load.h"

namespace {

using platform::Rect;
using platform::TBitmap;
using platform::TPixelFormat;
using platform::TRect;
using Quad = std::array<std::uint8_t, 4>;  // blue, green, red, fourth byte

Quad At(const TBitmap& bitmap, std::int32_t x, std::int32_t y)
{
    const std::uint8_t* p = bitmap.ScanLine(y) + std::int64_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Put(TBitmap& bitmap, std::int32_t x, std::int32_t y, const Quad& q)
{
    std::uint8_t* p = bitmap.ScanLine(y) + std::int64_t(x) * 4;
    for (int c = 0; c < 4; ++c) p[c] = q[std::size_t(c)];
}

// The blend in its other form, floor((S·W + D·(256 − W)) / 256) with the
// weight W = A, and 256 for an opaque A = 255; the sum is never negative, so
// integer division is the floor.
std::uint8_t Reference(int s, int d, int a)
{
    const int w = a == 255 ? 256 : a;
    return std::uint8_t((s * w + d * (256 - w)) / 256);
}

// Source colour over target with alpha a; the target's fourth byte stays.
Quad Over(const Quad& source, const Quad& target, int a)
{
    return {Reference(source[0], target[0], a), Reference(source[1], target[1], a),
            Reference(source[2], target[2], a), target[3]};
}

using PixelFn = std::function<Quad(std::int32_t x, std::int32_t y)>;

void Fill(TBitmap& bitmap, TPixelFormat format, std::int32_t w, std::int32_t h, const PixelFn& pixel)
{
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) Put(bitmap, x, y, pixel(x, y));
}

PixelFn RandomPixels(std::uint32_t seed)
{
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](std::int32_t, std::int32_t) {
        const std::uint32_t v = (*engine)();
        return Quad{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    };
}

// What a canvas pixel must hold after drawing: `expected` where it returns a
// value, the original pixel elsewhere.
using ExpectFn = std::function<std::optional<Quad>(std::int32_t x, std::int32_t y, const Quad& before)>;

void ExpectCanvas(const TBitmap& before, const TBitmap& after, const ExpectFn& expected)
{
    ASSERT_EQ(after.Width(), before.Width());
    ASSERT_EQ(after.Height(), before.Height());
    for (std::int32_t y = 0; y < before.Height(); ++y)
        for (std::int32_t x = 0; x < before.Width(); ++x) {
            const Quad old = At(before, x, y);
            const Quad want = expected(x, y, old).value_or(old);
            ASSERT_EQ(At(after, x, y), want) << "canvas pixel " << x << ", " << y;
        }
}

// A pfDevice canvas of random pixels (the fourth byte random too) and a copy.
struct TCanvasFixture {
    TCanvasFixture(std::int32_t w, std::int32_t h, std::uint32_t seed)
    {
        Fill(canvas, TPixelFormat::pfDevice, w, h, RandomPixels(seed));
        original.Assign(canvas);
    }
    TBitmap canvas;
    TBitmap original;
};

}  // namespace

// ---- The blend formula -----------------------------------------------------

TEST(BlendFormula, TableOfCases)
{
    struct Case {
        int S, D, A, Expected;
    };
    std::vector<Case> cases = {
        {255, 0, 255, 255},
        {0, 255, 255, 0},
        {200, 100, 128, 150},
    };
    for (int a = 0; a < 256; ++a) cases.push_back({77, 77, a, 77});     // S = D stays for every A
    for (int s = 0; s < 256; ++s) cases.push_back({s, 90, 0, 90});      // A = 0 keeps D
    for (int s = 0; s < 256; ++s)
        for (int d : {0, 1, 128, 254, 255})
            cases.push_back({s, d, 255, s});                              // opaque: exactly S

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "S " << c.S << " D " << c.D << " A " << c.A);
        EXPECT_EQ(png::BlendChannel(std::uint8_t(c.S), std::uint8_t(c.D), std::uint8_t(c.A)), c.Expected);
        // The row kernel: each of the three colour bytes alike, the fourth untouched.
        const std::uint8_t source[4] = {std::uint8_t(c.S), std::uint8_t(c.S), std::uint8_t(c.S), std::uint8_t(c.A)};
        std::uint8_t target[4] = {std::uint8_t(c.D), std::uint8_t(c.D), std::uint8_t(c.D), 0x5A};
        png::BlendRow(target, source, 1);
        EXPECT_EQ((Quad{target[0], target[1], target[2], target[3]}),
                  (Quad{std::uint8_t(c.Expected), std::uint8_t(c.Expected), std::uint8_t(c.Expected), 0x5A}));
    }
}

TEST(BlendFormula, RowKernelEqualsTheFloorOfTheWeightedSumForEveryInput)
{
    // All 2^24 (S, D, A) triples, 256 pixels a row: blue walks S, green D, red
    // S ^ D, so each channel meets every value and no two channels agree.
    std::vector<std::uint8_t> source(256 * 4), target(256 * 4);
    for (int a = 0; a < 256; ++a)
        for (int d = 0; d < 256; ++d) {
            for (int s = 0; s < 256; ++s) {
                std::uint8_t* sp = &source[std::size_t(s) * 4];
                std::uint8_t* tp = &target[std::size_t(s) * 4];
                sp[0] = std::uint8_t(s), sp[1] = std::uint8_t(d), sp[2] = std::uint8_t(s ^ d), sp[3] = std::uint8_t(a);
                tp[0] = std::uint8_t(d), tp[1] = std::uint8_t(s), tp[2] = std::uint8_t(255 - d), tp[3] = std::uint8_t(s);
            }
            png::BlendRow(target.data(), source.data(), 256);
            for (int s = 0; s < 256; ++s) {
                const std::uint8_t* tp = &target[std::size_t(s) * 4];
                const Quad want{Reference(s, d, a), Reference(d, s, a), Reference(s ^ d, 255 - d, a), std::uint8_t(s)};
                const Quad got{tp[0], tp[1], tp[2], tp[3]};
                if (got != want) {
                    ASSERT_EQ(got, want) << "S " << s << " D " << d << " A " << a;
                }
            }
        }
}

// ---- Same-size path --------------------------------------------------------

TEST(DrawSameSize, BlendsEveryPixelWithItsOwnAlphaAndNothingOutside)
{
    // Random pictures with transparent and opaque pixels among them.
    png::TPNGGraphic picture;
    PixelFn random = RandomPixels(7);
    Fill(picture, TPixelFormat::pf32bit, 6, 5, [&](std::int32_t x, std::int32_t y) {
        Quad q = random(x, y);
        if (x == 0) q[3] = 0;
        if (x == 1) q[3] = 255;
        return q;
    });
    TCanvasFixture f(10, 9, 8);
    const TRect rect = Rect(3, 2, 9, 7);

    f.canvas.Canvas().StretchDraw(rect, picture);

    ExpectCanvas(f.original, f.canvas, [&](std::int32_t x, std::int32_t y, const Quad& before) -> std::optional<Quad> {
        if (x < rect.Left || x >= rect.Right || y < rect.Top || y >= rect.Bottom) return std::nullopt;
        const Quad source = At(picture, x - rect.Left, y - rect.Top);
        return Over(source, before, source[3]);
    });
}

TEST(DrawSameSize, TransparentKeepsTheCanvasAndEqualColourStaysForEveryAlpha)
{
    png::TPNGGraphic picture;
    const Quad canvasPixel{40, 120, 200, 7};
    // Column 0 transparent in a colour unlike the canvas; column 1 the
    // canvas's own colour at alphas 0 … 255 down the rows.
    Fill(picture, TPixelFormat::pf32bit, 2, 256, [&](std::int32_t x, std::int32_t y) {
        return x == 0 ? Quad{255, 0, 9, 0} : Quad{40, 120, 200, std::uint8_t(y)};
    });
    TBitmap canvas;
    Fill(canvas, TPixelFormat::pfDevice, 2, 256, [&](std::int32_t, std::int32_t) { return canvasPixel; });
    TBitmap before;
    before.Assign(canvas);

    canvas.Canvas().Draw(0, 0, picture);

    ExpectCanvas(before, canvas, [](std::int32_t, std::int32_t, const Quad&) { return std::nullopt; });
}

// ---- Reflection --------------------------------------------------------------

TEST(DrawReflection, TenRowsMirrorRowsEightToFiveAtFallingStrength)
{
    // Columns opaque, alpha 100 and transparent in turn, six of them (the row
    // kernel's blocks of four and the pixels after them); every row its own
    // colours, so a mirrored row shows which picture row it is.
    png::TPNGGraphic picture;
    const std::uint8_t alphas[3] = {255, 100, 0};
    Fill(picture, TPixelFormat::pf32bit, 6, 10, [&](std::int32_t x, std::int32_t y) {
        return Quad{std::uint8_t(20 * y + 5), std::uint8_t(250 - 20 * y), std::uint8_t(60 + 7 * x), alphas[x % 3]};
    });
    picture.SetShowReflection(true);
    TCanvasFixture f(8, 20, 11);
    const TRect rect = Rect(1, 2, 7, 12);

    picture.DrawToCanvas(f.canvas.Canvas(), rect);

    // Buffer row 10 + i (canvas row 12 + i) takes picture row 9 − i at the
    // reflection alpha of an opaque pixel and of one with alpha 100.
    struct Mirrored {
        std::int32_t PictureRow;
        int OpaqueAlpha, Alpha100;
    };
    const Mirrored mirrored[5] = {{-1, 0, 0}, {8, 85, 33}, {7, 68, 26}, {6, 51, 19}, {5, 34, 13}};
    ExpectCanvas(f.original, f.canvas, [&](std::int32_t x, std::int32_t y, const Quad& before) -> std::optional<Quad> {
        if (x < rect.Left || x >= rect.Right || y < rect.Top) return std::nullopt;
        const std::int32_t px = x - rect.Left;
        const std::int32_t row = y - rect.Top;
        if (row < 10) {
            const Quad source = At(picture, px, row);
            return Over(source, before, source[3]);
        }
        if (row >= 15) return std::nullopt;
        const Mirrored& m = mirrored[row - 10];
        if (m.PictureRow < 0) return std::nullopt;  // the gap row keeps the canvas
        const int a = px % 3 == 0 ? m.OpaqueAlpha : px % 3 == 1 ? m.Alpha100 : 0;
        return Over(At(picture, px, m.PictureRow), before, a);
    });
}

TEST(DrawReflection, PicturesBelowFourRowsReflectNothing)
{
    // Height: extra rows read and written back (h div 2); reflected rows.
    struct Case {
        std::int32_t Height, ExtraRows, ReflectedRows;
    };
    for (const Case c : {Case{1, 0, 0}, Case{2, 1, 0}, Case{3, 1, 0}, Case{4, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << "height " << c.Height);
        png::TPNGGraphic picture;
        Fill(picture, TPixelFormat::pf32bit, 2, c.Height,
             [](std::int32_t x, std::int32_t y) { return Quad{std::uint8_t(90 + x), std::uint8_t(30 * y), 200, 255}; });
        picture.SetShowReflection(true);
        TCanvasFixture f(4, 10, 20 + std::uint32_t(c.Height));
        const TRect rect = Rect(1, 1, 3, 1 + c.Height);

        picture.DrawToCanvas(f.canvas.Canvas(), rect);

        ExpectCanvas(f.original, f.canvas,
                     [&](std::int32_t x, std::int32_t y, const Quad& before) -> std::optional<Quad> {
                         if (x < rect.Left || x >= rect.Right || y < rect.Top) return std::nullopt;
                         const std::int32_t row = y - rect.Top;
                         if (row < c.Height) return Over(At(picture, x - rect.Left, row), before, 255);
                         // Height 4: buffer row 5 takes picture row 2 at strength 255.
                         if (c.ReflectedRows == 1 && row == c.Height + 1)
                             return Over(At(picture, x - rect.Left, 2), before, 85);
                         return std::nullopt;
                     });
    }
}

// ---- Stretched path ----------------------------------------------------------

TEST(DrawStretched, ColourIsOneSourcePixelAlphaAnAverageAndNoReflection)
{
    // Alphas 0 and 172 stand for the halftone palette's grays 0 and 204;
    // their average, 102, is the gray of index 86, the average of the alphas.
    png::TPNGGraphic picture;
    const Quad transparent{30, 20, 10, 0};
    const Quad opaque{50, 100, 200, 172};
    Fill(picture, TPixelFormat::pf32bit, 2, 1,
         [&](std::int32_t x, std::int32_t) { return x == 0 ? transparent : opaque; });
    picture.SetShowReflection(true);
    TCanvasFixture f(6, 6, 31);
    const TRect rect = Rect(1, 1, 4, 3);  // 3 × 2: the middle column overlaps both source pixels

    picture.DrawToCanvas(f.canvas.Canvas(), rect);

    ExpectCanvas(f.original, f.canvas, [&](std::int32_t x, std::int32_t y, const Quad& before) -> std::optional<Quad> {
        if (x < rect.Left || x >= rect.Right || y < rect.Top || y >= rect.Bottom) return std::nullopt;
        switch (x - rect.Left) {
        case 0: return std::nullopt;                      // transparent: the canvas stays
        case 1: return Over(transparent, before, 86);     // its straight colour, the averaged alpha
        default: return Over(opaque, before, 172);
        }
    });
}

TEST(DrawStretched, ShrinkingAveragesAlphaOverTheSourceBlock)
{
    // 4 × 2 into 2 × 1: each target pixel covers a 2 × 2 block; its colour is
    // the block's top-left pixel, its alpha the block's average.
    png::TPNGGraphic picture;
    const std::uint8_t alphas[2][4] = {{0, 172, 86, 86}, {172, 0, 86, 86}};
    Fill(picture, TPixelFormat::pf32bit, 4, 2, [&](std::int32_t x, std::int32_t y) {
        return Quad{std::uint8_t(10 + 40 * x), std::uint8_t(200 - 50 * y), std::uint8_t(7 * x + y), alphas[y][x]};
    });
    TCanvasFixture f(3, 2, 32);

    picture.DrawToCanvas(f.canvas.Canvas(), Rect(1, 1, 3, 2));

    ExpectCanvas(f.original, f.canvas, [&](std::int32_t x, std::int32_t y, const Quad& before) -> std::optional<Quad> {
        if (y != 1 || x < 1) return std::nullopt;
        return Over(At(picture, 2 * (x - 1), 0), before, 86);
    });
}

TEST(DrawStretched, DoublingKeepsEveryAlphaValueAndSamplesColour)
{
    // Each target pixel covers exactly one source pixel: every alpha 0 … 255
    // must come through the palette round trip unchanged.
    png::TPNGGraphic picture;
    PixelFn random = RandomPixels(41);
    Fill(picture, TPixelFormat::pf32bit, 16, 16, [&](std::int32_t x, std::int32_t y) {
        Quad q = random(x, y);
        q[3] = std::uint8_t(16 * y + x);
        return q;
    });
    TCanvasFixture f(32, 33, 42);

    picture.DrawToCanvas(f.canvas.Canvas(), Rect(0, 0, 32, 32));

    ExpectCanvas(f.original, f.canvas, [&](std::int32_t x, std::int32_t y, const Quad& before) -> std::optional<Quad> {
        if (y >= 32) return std::nullopt;
        const Quad source = At(picture, x / 2, y / 2);
        return Over(source, before, source[3]);
    });
}

// ---- Clipping, empty rectangles, opaque pictures ------------------------------------

TEST(DrawClipping, OnlyThePartOnTheCanvasAndInsideTheClipChanges)
{
    png::TPNGGraphic picture;
    Fill(picture, TPixelFormat::pf32bit, 4, 3, RandomPixels(51));
    struct Case {
        TRect Where;
        std::optional<TRect> Clip;
    };
    const Case cases[] = {
        {Rect(-2, -1, 2, 2), std::nullopt},        // over the top-left corner
        {Rect(3, 3, 7, 6), std::nullopt},          // over the bottom-right corner
        {Rect(0, 1, 4, 4), Rect(1, 0, 3, 3)},      // on the canvas, partly clipped
    };
    for (const Case& c : cases) {
        for (bool reflection : {false, true}) {
            SCOPED_TRACE(testing::Message() << "rect " << c.Where.Left << ", " << c.Where.Top << " reflection "
                                            << reflection);
            picture.SetShowReflection(reflection);
            TCanvasFixture f(5, 5, 52);
            if (c.Clip) f.canvas.Canvas().SetClipRect(*c.Clip);

            picture.DrawToCanvas(f.canvas.Canvas(), c.Where);

            const TRect& r = c.Where;
            ExpectCanvas(f.original, f.canvas,
                         [&](std::int32_t x, std::int32_t y, const Quad& before) -> std::optional<Quad> {
                             if (c.Clip && (x < c.Clip->Left || x >= c.Clip->Right || y < c.Clip->Top ||
                                            y >= c.Clip->Bottom))
                                 return std::nullopt;
                             if (x < r.Left || x >= r.Right || y < r.Top || y >= r.Bottom) return std::nullopt;
                             const Quad source = At(picture, x - r.Left, y - r.Top);
                             return Over(source, before, source[3]);
                         });
        }
    }
}

// A picture larger than the canvas, as in a window far smaller than a
// hostile picture: the canvas sees the pixels that a canvas holding the
// whole picture and its reflection shows at the same place.
TEST(DrawClipping, APictureLargerThanTheCanvasShowsWhatAWholeCanvasWouldThere)
{
    png::TPNGGraphic picture;
    Fill(picture, TPixelFormat::pf32bit, 9, 12, RandomPixels(53));  // half 6: reflected rows 13 to 17
    struct Case {
        std::int32_t X, Y;  // where the small canvas lies on the whole one
        std::optional<TRect> Clip;
    };
    const Case cases[] = {
        {2, 3, std::nullopt},         // inside the picture
        {6, 9, std::nullopt},         // over its bottom-right corner, the gap and reflected rows
        {1, 12, std::nullopt},        // the gap row and reflected rows only
        {3, 5, Rect(1, 2, 4, 6)},     // inside, clipped
        {0, 14, Rect(0, 1, 5, 3)},    // reflected rows, clipped
    };
    for (const Case& c : cases) {
        for (bool reflection : {false, true}) {
            SCOPED_TRACE(testing::Message() << "at " << c.X << ", " << c.Y << " reflection " << reflection);
            picture.SetShowReflection(reflection);
            TCanvasFixture whole(12, 22, 54);  // room right of and below everything drawn
            picture.DrawToCanvas(whole.canvas.Canvas(), Rect(0, 0, 9, 12));

            TBitmap before;
            Fill(before, TPixelFormat::pfDevice, 5, 7,
                 [&](std::int32_t x, std::int32_t y) { return At(whole.original, c.X + x, c.Y + y); });
            TBitmap small;
            small.Assign(before);
            if (c.Clip) small.Canvas().SetClipRect(*c.Clip);
            picture.DrawToCanvas(small.Canvas(), Rect(-c.X, -c.Y, 9 - c.X, 12 - c.Y));

            ExpectCanvas(before, small, [&](std::int32_t x, std::int32_t y, const Quad&) -> std::optional<Quad> {
                if (c.Clip && (x < c.Clip->Left || x >= c.Clip->Right || y < c.Clip->Top || y >= c.Clip->Bottom))
                    return std::nullopt;
                return At(whole.canvas, c.X + x, c.Y + y);
            });
        }
    }
}

TEST(DrawClipping, EmptyOrReversedRectanglesAndEmptyPicturesDrawNothing)
{
    png::TPNGGraphic picture;
    Fill(picture, TPixelFormat::pf32bit, 2, 2, [](std::int32_t, std::int32_t) { return Quad{1, 2, 3, 255}; });
    picture.SetShowReflection(true);
    png::TPNGGraphic empty;
    empty.SetPixelFormat(TPixelFormat::pf32bit);
    TCanvasFixture f(6, 6, 61);

    for (const TRect r : {Rect(3, 1, 1, 3), Rect(1, 3, 3, 1), Rect(2, 2, 2, 4), Rect(2, 2, 4, 2), Rect(4, 4, 2, 2),
                          Rect(INT32_MIN, 0, INT32_MAX, 2)})
        picture.DrawToCanvas(f.canvas.Canvas(), r);
    empty.DrawToCanvas(f.canvas.Canvas(), Rect(0, 0, 2, 2));
    empty.DrawToCanvas(f.canvas.Canvas(), Rect(0, 0, 3, 3));

    ExpectCanvas(f.original, f.canvas, [](std::int32_t, std::int32_t, const Quad&) { return std::nullopt; });
}

TEST(DrawClipping, BufferTooLargeRaisesOutOfResourcesAndLeavesTheCanvas)
{
    png::TPNGGraphic picture;
    Fill(picture, TPixelFormat::pf32bit, 2, 2, RandomPixels(65));
    TCanvasFixture f(4, 4, 66);
    struct Case {
        TRect Where;
        bool Reflection;
    };
    // A buffer past the bitmap layer's limit; a height whose reflection rows
    // would carry the buffer past 2^31 − 1 rows.
    for (const Case c : {Case{Rect(0, 0, 100000, 100000), false}, Case{Rect(0, 0, 1, INT32_MAX), true}}) {
        picture.SetShowReflection(c.Reflection);
        EXPECT_THROW(picture.DrawToCanvas(f.canvas.Canvas(), c.Where), platform::EOutOfResources);
    }
    ExpectCanvas(f.original, f.canvas, [](std::int32_t, std::int32_t, const Quad&) { return std::nullopt; });
}

TEST(DrawOpaque, PicturesWithoutAlphaAreCopiedOpaque)
{
    // Palette, RGB and gray pictures without tRNS have no transparency: all
    // three are copied over the canvas, opaque.
    struct Case {
        int ColorType;
        std::vector<std::uint16_t> Samples;  // 2 × 1 pixels
        Quad Left, Right;                    // blue, green, red as drawn
    };
    const Case cases[] = {
        {3, {1, 0}, {60, 50, 40, 0}, {30, 20, 10, 0}},
        {2, {10, 20, 30, 40, 50, 60}, {30, 20, 10, 0}, {60, 50, 40, 0}},
        {0, {0, 255}, {0, 0, 0, 0}, {255, 255, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour type " << c.ColorType);
        pngtest::TSourceImage image;
        image.Width = 2, image.Height = 1, image.ColorType = c.ColorType, image.BitDepth = 8;
        image.Samples = c.Samples;
        image.Palette = {10, 20, 30, 40, 50, 60};
        png::TPNGGraphic picture;
        ASSERT_EQ(pngtest::LoadOutcome(picture, pngtest::EncodeWithLibpng(image, {})), "ok");
        ASSERT_NE(picture.PixelFormat(), TPixelFormat::pf32bit);
        TCanvasFixture f(4, 3, 71);

        picture.DrawToCanvas(f.canvas.Canvas(), Rect(1, 1, 3, 2));

        ExpectCanvas(f.original, f.canvas, [&](std::int32_t x, std::int32_t y, const Quad&) -> std::optional<Quad> {
            if (y != 1 || x < 1 || x > 2) return std::nullopt;
            Quad want = x == 1 ? c.Left : c.Right;
            want[3] = 255;  // a colour stored into a four-byte format
            return want;
        });
    }
}

TEST(DrawOpaque, TwentyFourBitPictureStretchesOnePixelPerPixel)
{
    png::TPNGGraphic picture;
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(2, 1);
    picture.SetPixelColor(0, 0, platform::RGB(1, 2, 3));
    picture.SetPixelColor(1, 0, platform::RGB(250, 251, 252));
    TCanvasFixture f(5, 2, 81);

    picture.DrawToCanvas(f.canvas.Canvas(), Rect(0, 0, 4, 1));

    ExpectCanvas(f.original, f.canvas, [](std::int32_t x, std::int32_t y, const Quad&) -> std::optional<Quad> {
        if (y != 0 || x > 3) return std::nullopt;
        return x < 2 ? Quad{3, 2, 1, 255} : Quad{252, 251, 250, 255};
    });
}
