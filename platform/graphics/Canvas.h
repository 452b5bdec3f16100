// TCanvas: the drawing surface of a bitmap.
//
// A canvas addresses its bitmap's pixels in canvas coordinates (0, 0 is the
// top-left pixel). Block copies between canvases (BitBlt, StretchBlt) convert
// between pixel formats through colour values when the formats differ and
// copy bytes when they match; pfDevice and pf32bit count as matching (both
// four bytes blue, green, red, fourth byte), so copies between them keep all
// four bytes. Equal indexed formats copy their indices, whatever the two
// palettes hold. A colour written into a 4-byte format gets 255 as its fourth
// byte. Reads outside the source bitmap copy nothing (the target keeps its
// pixels there); writes are clipped by the canvas's clip rectangle and the
// bitmap's bounds. Source and target may be the same bitmap, overlapping.
#pragma once

#include <cstdint>

#include "platform/core/Colors.h"

namespace platform {

class TBitmap;
class TGraphic;

// Stretch modes of StretchBlt.
inline constexpr int COLORONCOLOR = 3;  // each target pixel is one source pixel
inline constexpr int HALFTONE = 4;      // each target pixel averages the source pixels that map onto it

class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap) : FBitmap(bitmap) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TBitmap& Bitmap() { return FBitmap; }

    struct TBrush {
        TColor Color = clWhite;
    } Brush;

    // Fills the rectangle (clipped) with Brush.Color.
    void FillRect(const TRect& rect);

    // Canvas lock: held while a caller draws into the pixels directly.
    // Lock and Unlock nest.
    void Lock() { ++FLockCount; }
    void Unlock() { if (FLockCount > 0) --FLockCount; }
    bool Locked() const { return FLockCount > 0; }

    // The clip rectangle: writes outside it are dropped. By default the
    // whole bitmap.
    TRect ClipRect() const;
    void SetClipRect(const TRect& rect);
    void ResetClipRect();

    // Ask the graphic to draw itself at (x, y) in its own size, or into rect.
    void Draw(std::int32_t x, std::int32_t y, TGraphic& graphic);
    void StretchDraw(const TRect& rect, TGraphic& graphic);

    TColor Pixel(std::int32_t x, std::int32_t y) const;
    void SetPixel(std::int32_t x, std::int32_t y, TColor color);

    int StretchBltMode() const { return FStretchMode; }
    void SetStretchBltMode(int mode) { FStretchMode = mode; }

private:
    TBitmap& FBitmap;
    int FLockCount = 0;
    bool FHasClip = false;
    TRect FClip{};
    int FStretchMode = COLORONCOLOR;
};

// Copies the w × h block at (sx, sy) of src to (x, y) of dest unchanged
// (SRCCOPY). Returns false when nothing could be copied.
bool BitBlt(TCanvas& dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, TCanvas& src,
            std::int32_t sx, std::int32_t sy);

// Sets the stretch mode of the canvas; returns the previous one.
int SetStretchBltMode(TCanvas& canvas, int mode);

// Scales the sw × sh block at (sx, sy) of src into the w × h block at (x, y) of
// dest with the destination canvas's stretch mode (SRCCOPY). Target pixel i
// (counted from the block's edge, per axis) takes:
//   COLORONCOLOR  source pixel floor(i · sw / w): a copy of one source pixel;
//                 when shrinking the others are dropped;
//   HALFTONE      the average, with equal weights and rounded to nearest, of
//                 every source pixel its area overlaps, floor(i · sw / w) up to
//                 ceil((i + 1) · sw / w) − 1: exact blocks for whole-number
//                 ratios, one or two pixels when enlarging. Blue, green, red
//                 and the fourth byte are averaged separately (the fourth
//                 byte counts as 255 for sources without one).
// Source pixels outside the source bitmap take no part; a target pixel left
// without any is not written. Equal sizes copy as BitBlt does. Sizes of 0
// or less (mirroring) copy nothing and return false.
bool StretchBlt(TCanvas& dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, TCanvas& src,
                std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh);

// StretchBlt in COLORONCOLOR mode that leaves out every source pixel whose
// colour (alpha ignored) is key: the target keeps its pixel there. The
// bitmap's transparent drawing uses it.
bool TransparentBlt(TCanvas& dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, TCanvas& src,
                    std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh, TColor key);

}  // namespace platform
