// TCanvas: the drawing surface of a bitmap.
//
// A canvas addresses its bitmap's pixels in canvas coordinates (0, 0 is the
// top-left pixel). Block copies between canvases (BitBlt, StretchBlt) convert
// between pixel formats through colour values when the formats differ and
// copy bytes when they match. Reads outside the source bitmap copy nothing;
// writes are clipped by the canvas's clip rectangle and the bitmap's bounds.
#pragma once

#include <cstdint>

#include "platform/graphics/Colors.h"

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
// dest with the destination canvas's stretch mode (SRCCOPY).
bool StretchBlt(TCanvas& dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, TCanvas& src,
                std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh);

}  // namespace platform
