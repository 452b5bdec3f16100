// TBitmap: a device-independent picture in one of the pixel formats below.
//
// Memory layout: rows top-down (row 0 is the top row), each row padded to a
// multiple of 4 bytes (RowBytes()). ScanLine(y) gives the address of row y.
//   pf1bit   8 pixels a byte, the first pixel in the most significant bit
//   pf4bit   2 pixels a byte, the first pixel in the high nibble
//   pf8bit   1 byte a pixel
//            (indexed formats look their colours up in Palette(); an index
//             past the palette's entries, or any index without a palette,
//             draws as black)
//   pf15bit  16-bit little-endian words, x-r5-g5-b5 (blue in the low bits)
//   pf16bit  16-bit little-endian words, r5-g6-b5
//   pf24bit  blue, green, red
//   pf32bit  blue, green, red, alpha (straight, 0 transparent, 255 opaque)
//   pfDevice the display's own format: 32 bits blue, green, red, unused
//   pfCustom not a format a bitmap can take (SetPixelFormat refuses it)
//
// A new or reset bitmap is empty: no size, pfDevice, no palette. Sizes whose
// pixel data would exceed MaxPixelBytes are refused with EOutOfResources
// before anything is allocated.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/graphics/Colors.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Palette.h"

namespace platform {

class TCanvas;

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Bits per pixel of the format (32 for pfDevice, 0 for pfCustom).
int BitsPerPixel(TPixelFormat format);
// The enumerator's name, "pf24bit" and so on.
const char* PixelFormatName(TPixelFormat format);
bool IsIndexedFormat(TPixelFormat format);

class TBitmap : public TGraphic {
public:
    static constexpr std::int64_t MaxPixelBytes = std::int64_t(1) << 30;

    TBitmap();
    ~TBitmap() override;

    std::int32_t Width() const override { return FWidth; }
    std::int32_t Height() const override { return FHeight; }
    // Changing the size keeps the pixels of the common top-left part; new
    // pixels are zero. Negative sizes count as 0.
    void SetWidth(std::int32_t width) { SetSize(width, FHeight); }
    void SetHeight(std::int32_t height) { SetSize(FWidth, height); }
    void SetSize(std::int32_t width, std::int32_t height);

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converts the pixels to the new format, keeping the image: into an
    // indexed format every pixel becomes the index of the nearest palette
    // colour (the halftone palette is installed when the bitmap has none);
    // out of one every index becomes its palette colour.
    void SetPixelFormat(TPixelFormat format);

    // Bytes per row including the padding to 4 bytes.
    std::int64_t RowBytes() const { return FRowBytes; }
    std::uint8_t* ScanLine(std::int32_t y);
    const std::uint8_t* ScanLine(std::int32_t y) const;

    // The palette of an indexed bitmap (0 when none). SetPalette takes
    // ownership of the handle and releases the previous one.
    HPALETTE Palette() const { return FPalette.get(); }
    void SetPalette(HPALETTE palette);

    // The colour of a pixel (palette resolved, alpha dropped) and its setter
    // (into an indexed format: the nearest palette entry). Coordinates outside
    // the bitmap read black and write nothing.
    TColor PixelColor(std::int32_t x, std::int32_t y) const;
    void SetPixelColor(std::int32_t x, std::int32_t y, TColor color);

    // Transparent mode: the bitmap's own drawing leaves out pixels of
    // TransparentColor (clNone: the colour of the bottom-left pixel).
    TColor TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(TColor color);

    TCanvas& Canvas();

    // Drops the image: no size, pfDevice, no palette, transparency off.
    void Reset();

    void Assign(const TGraphic& source) override;
    // Reads a Windows BMP file as written by SaveToStream (uncompressed,
    // 1, 4, 8, 24 or 32 bits per pixel).
    void LoadFromStream(TStream& stream) override;
    // Writes a Windows BMP file: BITMAPFILEHEADER, 40-byte BITMAPINFOHEADER,
    // RGBQUAD palette for 1, 4 and 8 bits, bottom-up rows padded to 4 bytes;
    // 32-bit pixels are written as stored, fourth byte included. pf15bit and
    // pf16bit are written as 16-bit (5-5-5 and, with bit fields, 5-6-5);
    // pfDevice as 32-bit.
    void SaveToStream(TStream& stream) const override;

    // The bitmap's own drawing: copies the bitmap into the rectangle,
    // stretched (one source pixel per target pixel) when sizes differ, with
    // the transparent colour left out when Transparent() is on.
    void DrawToCanvas(TCanvas& canvas, const TRect& rect) override;

private:
    void Allocate(std::int32_t width, std::int32_t height, TPixelFormat format, std::vector<std::uint8_t>& pixels,
                  std::int64_t& rowBytes) const;

    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    TPixelFormat FPixelFormat = TPixelFormat::pfDevice;
    std::int64_t FRowBytes = 0;
    std::vector<std::uint8_t> FPixels;
    TPaletteHandle FPalette;
    TColor FTransparentColor = clNone;
    std::unique_ptr<TCanvas> FCanvas;
};

}  // namespace platform
