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
//            (the same bytes as pf32bit: changing between the two keeps
//            every byte, the fourth included)
//   pfCustom not a format a bitmap can take (SetPixelFormat refuses it with
//            EInvalidOperation)
// A colour stored into a 4-byte format (a fill, a pixel, a conversion from a
// format without a fourth byte) gets 255 there, so it counts as opaque.
//
// A new or reset bitmap is empty: no size, pfDevice, no palette. Sizes whose
// pixel data would exceed MaxPixelBytes are refused with EOutOfResources
// before anything is allocated (the size maths is 64-bit and cannot
// overflow); a refused resize or format change leaves the bitmap as it was.
//
// OnChange is raised after a change of size, pixel format, palette,
// transparent colour or mode, and after Reset, Assign and a load; drawing on
// the canvas or writing through ScanLine raises nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/core/Colors.h"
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
    // colour among the entries its index can reach; out of one every index
    // becomes its palette colour. A bitmap without a palette that turns
    // indexed gets one first, also when it is empty: pf8bit the halftone
    // palette, pf4bit the 16 standard colours (black, maroon, green, olive,
    // navy, purple, teal, silver, gray, red, lime, yellow, blue, fuchsia,
    // aqua, white), pf1bit black and white. Between indexed formats that
    // widen, the indices are kept as they are. The palette stays when the
    // bitmap leaves an indexed format, so turning back finds the same colours.
    void SetPixelFormat(TPixelFormat format);

    // Bytes per row including the padding to 4 bytes. ScanLine raises
    // EInvalidOperation for a row outside 0 … Height() − 1.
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
    // Copies another TBitmap (also one of a derived picture class): pixel
    // format, size, pixels, a copy of its palette, transparent colour and
    // mode. Other graphics raise EInvalidGraphic.
    // Reads a Windows BMP file as written by SaveToStream (uncompressed,
    // 1, 4, 8, 16, 24 or 32 bits per pixel, bottom-up or top-down rows, the
    // longer header versions too); 32-bit files give pf32bit. A file it
    // cannot read raises EInvalidGraphic ("Bitmap image is not valid"), a
    // short one EReadError or EInvalidGraphic, one too large EOutOfResources,
    // all before the bitmap changes. The transparent settings are kept.
    void LoadFromStream(TStream& stream) override;
    // Writes a Windows BMP file: BITMAPFILEHEADER, 40-byte BITMAPINFOHEADER,
    // RGBQUAD palette for 1, 4 and 8 bits, bottom-up rows padded to 4 bytes;
    // 32-bit pixels are written as stored, fourth byte included. pf15bit and
    // pf16bit are written as 16-bit (5-5-5 and, with bit fields, 5-6-5);
    // pfDevice as 32-bit. The palette holds the bitmap's entries (at most
    // 2^bits) and the colour count says how many; an indexed bitmap without
    // entries writes 2^bits black ones. Resolution fields are 0.
    void SaveToStream(TStream& stream) const override;

    // The bitmap's own drawing: copies the bitmap into the rectangle,
    // stretched (one source pixel per target pixel, COLORONCOLOR whatever the
    // canvas's mode) when sizes differ, with the transparent colour left out
    // when Transparent() is on (TransparentBlt). An empty bitmap or an empty
    // or reversed rectangle draws nothing.
    void DrawToCanvas(TCanvas& canvas, const TRect& rect) override;

private:
    // The BMP file form (BitmapFile.cpp), run by SaveToStream and
    // LoadFromStream with running out of memory raised as EOutOfResources.
    void WriteBmp(TStream& stream) const;
    void ReadBmp(TStream& stream);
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
