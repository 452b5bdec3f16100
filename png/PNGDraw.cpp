// Drawing of a PNG picture. A pf32bit picture carries straight alpha and is
// blended over what the canvas already shows; every other picture is drawn
// by the bitmap's own drawing (copied, or stretched one pixel per pixel).
//
// One call works on a buffer copied out of the canvas at the rectangle (and
// e = h div 2 rows more below it when ShowReflection is on, else none),
// blends into the buffer and copies it back, so the canvas's clip rectangle
// and bounds decide which pixels change. A picture drawn into a rectangle of
// its own size is blended pixel for pixel, and the reflection is drawn only
// then; its buffer holds only the part of the rectangle that the canvas lets
// be written, so a picture far larger than the window showing it (a hostile
// file may declare a gigabyte of pixels) costs the window's area per paint,
// not its own. Any other size takes the stretched path:
// colour and alpha are resampled separately, colour one source pixel per
// target pixel (COLORONCOLOR, so a transparent pixel keeps its straight
// colour), alpha averaged (HALFTONE) with the alpha values standing in as
// indices of the halftone palette, so the averaged alpha is what that
// palette's colours make of it.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/graphics/Canvas.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Palette.h"
#include "png/AlphaBlend.h"
#include "png/PNGGraphic.h"

namespace png {

using platform::TBitmap;
using platform::TPixelFormat;

namespace {

constexpr std::int64_t MaxExtent = std::numeric_limits<std::int32_t>::max();

// A bitmap with no pixels yet, in the given format, then sized (pixels zero).
void Prepare(TBitmap& bitmap, TPixelFormat format, std::int32_t width, std::int32_t height)
{
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(width, height);
}

// The picture's rows 0 … h − 1 blended into the buffer's rows 0 … h − 1.
void BlendRows(TBitmap& buffer, const TBitmap& picture, std::int32_t w, std::int32_t h)
{
    for (std::int32_t y = 0; y < h; ++y) BlendRow(buffer.ScanLine(y), picture.ScanLine(y), w);
}

// The part of a same-size drawing that the canvas lets be written, in canvas
// coordinates: the rectangle and its reflection rows within the canvas's
// clip rectangle and bounds. Empty when nothing there can change.
struct TVisiblePart {
    std::int64_t Left, Top, Right, Bottom;
    bool Empty() const { return Left >= Right || Top >= Bottom; }
};

TVisiblePart VisiblePart(platform::TCanvas& canvas, const platform::TRect& rect, std::int64_t rows)
{
    const platform::TRect area = platform::IntersectRect(
        canvas.ClipRect(), platform::Rect(0, 0, canvas.Bitmap().Width(), canvas.Bitmap().Height()));
    return {std::max<std::int64_t>(rect.Left, area.Left), std::max<std::int64_t>(rect.Top, area.Top),
            std::min<std::int64_t>(rect.Right, area.Right), std::min<std::int64_t>(rect.Top + rows, area.Bottom)};
}

// Same-size blending of the visible part, whose pixels the buffer holds:
// buffer row r is canvas row part.Top + r, picture row part.Top + r − Top.
// Below the picture's h rows, row h + i takes picture row h − 1 − i for
// i = 1 … half − 1, half = h div 2, at strengths falling from 255 by
// 255 div half a row; row h, the gap, keeps the canvas pixels, and a
// picture below 4 rows reflects nothing.
void BlendVisiblePart(TBitmap& buffer, const TBitmap& picture, const platform::TRect& rect, const TVisiblePart& part,
                      bool reflection)
{
    const std::int32_t h = picture.Height();
    const std::int32_t half = h / 2;
    // half >= 2 wherever a reflected row exists, so the strength stays above
    // 0: 255 − (half − 2) · (255 div half) > 0.
    const std::int32_t step = half > 0 ? 255 / half : 0;
    const auto count = std::int32_t(part.Right - part.Left);
    const std::int64_t column = (part.Left - rect.Left) * 4;
    for (std::int64_t y = part.Top; y < part.Bottom; ++y) {
        std::uint8_t* target = buffer.ScanLine(std::int32_t(y - part.Top));
        const auto row = std::int32_t(y - rect.Top);
        if (row < h) {
            BlendRow(target, picture.ScanLine(row) + column, count);
        } else if (const std::int32_t i = row - h; reflection && i >= 1 && i <= half - 1) {
            const std::int32_t strength = 255 - (i - 1) * step;
            BlendReflectedRow(target, picture.ScanLine(h - 1 - i) + column, count, std::uint8_t(strength));
        }
    }
}

// The picture resampled to w × h as a pf32bit plane with straight alpha in
// the fourth byte.
void ResamplePicture(TBitmap& plane, TBitmap& picture, std::int32_t w, std::int32_t h)
{
    const std::int32_t pw = picture.Width();
    const std::int32_t ph = picture.Height();

    // Colour: pfDevice and pf32bit share their bytes, so the copy also
    // carries the sampled pixel's alpha, replaced below.
    Prepare(plane, TPixelFormat::pfDevice, w, h);
    platform::SetStretchBltMode(plane.Canvas(), platform::COLORONCOLOR);
    platform::StretchBlt(plane.Canvas(), 0, 0, w, h, picture.Canvas(), 0, 0, pw, ph);
    plane.SetPixelFormat(TPixelFormat::pf32bit);

    // Alpha: every value as an index of the halftone palette, whose 256
    // colours all differ, rendered as colours, averaged, matched back.
    TBitmap stretched;
    {
        TBitmap alpha;
        alpha.SetPalette(platform::CreateHalftonePalette());
        Prepare(alpha, TPixelFormat::pf8bit, pw, ph);
        for (std::int32_t y = 0; y < ph; ++y) {
            const std::uint8_t* from = picture.ScanLine(y);
            std::uint8_t* to = alpha.ScanLine(y);
            for (std::int32_t x = 0; x < pw; ++x) to[x] = from[std::int64_t(x) * 4 + 3];
        }
        alpha.SetPixelFormat(TPixelFormat::pfDevice);

        Prepare(stretched, TPixelFormat::pfDevice, w, h);
        platform::SetStretchBltMode(stretched.Canvas(), platform::HALFTONE);
        platform::StretchBlt(stretched.Canvas(), 0, 0, w, h, alpha.Canvas(), 0, 0, pw, ph);
    }
    stretched.SetPalette(platform::CreateHalftonePalette());
    stretched.SetPixelFormat(TPixelFormat::pf8bit);

    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t* from = stretched.ScanLine(y);
        std::uint8_t* to = plane.ScanLine(y);
        for (std::int32_t x = 0; x < w; ++x) to[std::int64_t(x) * 4 + 3] = from[x];
    }
}

}  // namespace

void TPNGGraphic::DrawToCanvas(platform::TCanvas& canvas, const platform::TRect& rect)
{
    if (PixelFormat() != TPixelFormat::pf32bit) {
        TBitmap::DrawToCanvas(canvas, rect);
        return;
    }
    if (Empty() || rect.IsEmpty()) return;
    const std::int64_t width = std::int64_t(rect.Right) - rect.Left;
    const std::int64_t height = std::int64_t(rect.Bottom) - rect.Top;
    // Like the bitmap's own drawing, a rectangle no int32 size can describe draws nothing.
    if (width > MaxExtent || height > MaxExtent) return;
    const auto w = std::int32_t(width);
    const auto h = std::int32_t(height);
    const std::int32_t e = FShowReflection ? h / 2 : 0;
    // A buffer this tall would be far past the bitmap layer's limit anyway.
    if (std::int64_t(h) + e > MaxExtent) platform::RaiseOutOfResources();

    TBitmap buffer;
    if (w == Width() && h == Height()) {
        const TVisiblePart part = VisiblePart(canvas, rect, std::int64_t(h) + e);
        if (part.Empty()) return;
        const auto pw = std::int32_t(part.Right - part.Left);
        const auto ph = std::int32_t(part.Bottom - part.Top);
        const auto px = std::int32_t(part.Left);
        const auto py = std::int32_t(part.Top);
        Prepare(buffer, TPixelFormat::pf32bit, pw, ph);
        platform::BitBlt(buffer.Canvas(), 0, 0, pw, ph, canvas, px, py);
        BlendVisiblePart(buffer, *this, rect, part, FShowReflection);
        platform::BitBlt(canvas, px, py, pw, ph, buffer.Canvas(), 0, 0);
        return;
    }

    Prepare(buffer, TPixelFormat::pf32bit, w, h + e);
    platform::BitBlt(buffer.Canvas(), 0, 0, w, h + e, canvas, rect.Left, rect.Top);
    TBitmap plane;
    ResamplePicture(plane, *this, w, h);
    BlendRows(buffer, plane, w, h);
    platform::BitBlt(canvas, rect.Left, rect.Top, w, h + e, buffer.Canvas(), 0, 0);
}

}  // namespace png
