/*
 * Keeps a picture as one block of rows, converts it between sizes and pixel formats, and draws it
 * through canvas functions. Resizing, converting and assigning build the new pixels, and a palette
 * where needed, in locals; the members change only once those allocations have succeeded, and
 * Changed() comes last. Colours cross formats through TRowCodec as 4-byte quads in the order blue,
 * green, red and a fourth byte, a row at a time in a conversion and singly for one pixel. FWidth,
 * FHeight, FRowBytes, FPixelFormat and FPixels describe the same buffer, so they have to change
 * together.
 */
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/graphics/Canvas.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/RowCodec.h"
#include "platform/core/Streams.h"

namespace platform {

namespace {

// Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) /
// 32 = 4 words, 16 bytes. The width is widened first because width times 32 can exceed 32 bits.
std::int64_t RowBytesFor(std::int32_t width, TPixelFormat format)
{
    return (std::int64_t(width) * BitsPerPixel(format) + 31) / 32 * 4;
}

// The palette a bitmap gets when it turns indexed without one.
HPALETTE DefaultPalette(TPixelFormat format)
{
    TLogPalette record;
    switch (format) {
    case TPixelFormat::pf1bit: record.palPalEntry = {{0, 0, 0, 0}, {255, 255, 255, 0}}; break;
    case TPixelFormat::pf4bit:
        record.palPalEntry = {{0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
                              {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0},
                              {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
                              {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0}};
        break;
    // The caller asks only for indexed formats, so pf8bit is what arrives here.
    default: return CreateHalftonePalette();
    }
    return CreatePalette(record);
}

}  // namespace

int BitsPerPixel(TPixelFormat format)
{
    switch (format) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit:
    case TPixelFormat::pfDevice: return 32;
    case TPixelFormat::pfCustom: return 0;
    }
    return 0;
}

const char* PixelFormatName(TPixelFormat format)
{
    switch (format) {
    case TPixelFormat::pfDevice: return "pfDevice";
    case TPixelFormat::pf1bit: return "pf1bit";
    case TPixelFormat::pf4bit: return "pf4bit";
    case TPixelFormat::pf8bit: return "pf8bit";
    case TPixelFormat::pf15bit: return "pf15bit";
    case TPixelFormat::pf16bit: return "pf16bit";
    case TPixelFormat::pf24bit: return "pf24bit";
    case TPixelFormat::pf32bit: return "pf32bit";
    case TPixelFormat::pfCustom: return "pfCustom";
    }
    return "pfCustom";
}

bool IsIndexedFormat(TPixelFormat format)
{
    return format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit || format == TPixelFormat::pf8bit;
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

// Fills only the caller's buffer and row size and leaves the members alone, so a refusal here
// costs the caller nothing. The buffer comes back zeroed, which SetSize relies on for its new
// pixels.
void TBitmap::Allocate(std::int32_t width, std::int32_t height, TPixelFormat format, std::vector<std::uint8_t>& pixels,
                       std::int64_t& rowBytes) const
{
    rowBytes = RowBytesFor(width, format);
    // Divide rather than multiply: the product of a hostile width and height
    // need not fit even in 64 bits.
    if (height > 0 && rowBytes > MaxPixelBytes / height) RaiseOutOfResources();
    Allocating([&] { pixels.assign(std::size_t(rowBytes * height), 0); });
}

void TBitmap::SetSize(std::int32_t width, std::int32_t height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == FWidth && height == FHeight) return;

    std::vector<std::uint8_t> pixels;
    std::int64_t rowBytes = 0;
    Allocate(width, height, FPixelFormat, pixels, rowBytes);

    // Below 8 bits a pixel the common part can end inside a byte. With 13 common pixels of 1 bit,
    // one whole byte is copied, 5 bits remain, and the mask 0xFF00 >> 5 cut to a byte is 0xF8: the
    // first five pixels are kept and the other three stay zero, even if the old row had pixels
    // there.
    const std::int64_t commonBits = std::int64_t(std::min(width, FWidth)) * BitsPerPixel(FPixelFormat);
    const std::int64_t fullBytes = commonBits / 8;
    const int restBits = int(commonBits % 8);
    const auto restMask = std::uint8_t(0xFF00u >> restBits);
    for (std::int32_t y = 0; y < std::min(height, FHeight); ++y) {
        const std::uint8_t* from = FPixels.data() + y * FRowBytes;
        std::uint8_t* to = pixels.data() + y * rowBytes;
        if (fullBytes > 0) std::memcpy(to, from, std::size_t(fullBytes));
        if (restBits) to[fullBytes] = std::uint8_t(from[fullBytes] & restMask);
    }

    FPixels.swap(pixels);
    FRowBytes = rowBytes;
    FWidth = width;
    FHeight = height;
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == TPixelFormat::pfCustom) throw EInvalidOperation("Invalid pixel format");
    if (format == FPixelFormat) return;

    // Formats that share a layout need only the new label; running them through the codec could
    // alter the fourth byte.
    if (SameLayout(format, FPixelFormat)) {
        FPixelFormat = format;
        Changed();
        return;
    }

    // A palette made here stays in this local until the pixels are converted, so a failure on the
    // way releases it and leaves the bitmap without one, as before.
    TPaletteHandle ownPalette;
    if (IsIndexedFormat(format) && !FPalette) ownPalette.reset(DefaultPalette(format));
    HPALETTE target = ownPalette ? ownPalette.get() : FPalette.get();

    std::vector<std::uint8_t> pixels;
    std::int64_t rowBytes = 0;
    Allocate(FWidth, FHeight, format, pixels, rowBytes);

    const int fromBits = BitsPerPixel(FPixelFormat), toBits = BitsPerPixel(format);
    // A palette made just now rules this shortcut out: without a palette the old indices all drew
    // black, and kept as they are they would suddenly take on its colours. That case goes through
    // the quads below.
    if (IsIndexedFormat(FPixelFormat) && IsIndexedFormat(format) && toBits > fromBits && !ownPalette) {
        // Every index of the narrower format fits the wider one, and the
        // palette stays: the indices are the image.
        for (std::int32_t y = 0; y < FHeight; ++y) {
            const std::uint8_t* from = ScanLine(y);
            std::uint8_t* to = pixels.data() + y * rowBytes;
            for (std::int32_t x = 0; x < FWidth; ++x) SetPixelIndex(to, x, toBits, GetPixelIndex(from, x, fromBits));
        }
    } else if (FWidth > 0 && FHeight > 0) {
        // The reader resolves old indices through the palette the bitmap has now, while the writer
        // matches colours against the one it will have afterwards. They differ when ownPalette was
        // made above.
        const TRowCodec reader(FPixelFormat, FPalette.get());
        TRowCodec writer(format, target);
        std::vector<std::uint8_t> quads;
        Allocating([&] { quads.resize(std::size_t(FWidth) * 4); });
        for (std::int32_t y = 0; y < FHeight; ++y) {
            reader.Read(ScanLine(y), 0, FWidth, quads.data());
            writer.Write(pixels.data() + y * rowBytes, 0, FWidth, quads.data());
        }
    }

    FPixels.swap(pixels);
    FRowBytes = rowBytes;
    FPixelFormat = format;
    if (ownPalette) FPalette = std::move(ownPalette);
    Changed();
}

// The pointer leads into FPixels, so it is good only until a resize, format conversion, load,
// Assign or Reset replaces that buffer.
std::uint8_t* TBitmap::ScanLine(std::int32_t y)
{
    if (y < 0 || y >= FHeight) throw EInvalidOperation("Scan line index out of range");
    return FPixels.data() + y * FRowBytes;
}

const std::uint8_t* TBitmap::ScanLine(std::int32_t y) const
{
    if (y < 0 || y >= FHeight) throw EInvalidOperation("Scan line index out of range");
    return FPixels.data() + y * FRowBytes;
}

void TBitmap::SetPalette(HPALETTE palette)
{
    // Passing the handle already held must not reach reset, which is there to release the old
    // handle in favour of a different one. The pixels are not remapped below, so an indexed image
    // shows its old indices in the new colours.
    if (palette == FPalette.get()) return;
    FPalette.reset(palette);
    Changed();
}

TColor TBitmap::PixelColor(std::int32_t x, std::int32_t y) const
{
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clBlack;
    std::uint8_t quad[4];
    TRowCodec(FPixelFormat, FPalette.get()).Read(ScanLine(y), x, 1, quad);
    // The quad starts with blue, while RGB takes red first.
    return RGB(quad[2], quad[1], quad[0]);
}

void TBitmap::SetPixelColor(std::int32_t x, std::int32_t y, TColor color)
{
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
    const TColor rgb = ColorToRGB(color);
    const std::uint8_t quad[4] = {GetBValue(rgb), GetGValue(rgb), GetRValue(rgb), 255};
    TRowCodec(FPixelFormat, FPalette.get()).Write(ScanLine(y), x, 1, quad);
}

void TBitmap::SetTransparentColor(TColor color)
{
    if (color == FTransparentColor) return;
    FTransparentColor = color;
    Changed();
}

TCanvas& TBitmap::Canvas()
{
    // The canvas is made on first use and then kept: resizing, Reset and Assign leave the same
    // object in place.
    if (!FCanvas) FCanvas = Allocating([&] { return std::make_unique<TCanvas>(*this); });
    return *FCanvas;
}

void TBitmap::Reset()
{
    FWidth = 0;
    FHeight = 0;
    FPixelFormat = TPixelFormat::pfDevice;
    FRowBytes = 0;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(FPixels);
    FPalette.reset();
    FTransparentColor = clNone;
    SetTransparent(false);
    Changed();
}

void TBitmap::Assign(const TGraphic& source)
{
    if (&source == this) return;
    const auto* bitmap = dynamic_cast<const TBitmap*>(&source);
    if (!bitmap) {
        TGraphic::Assign(source);
        return;
    }
    // Both copies are made before any member is touched, since either can fail. The palette needs
    // a copy of its own because each bitmap releases the handle it holds.
    std::vector<std::uint8_t> pixels = Allocating([&] { return bitmap->FPixels; });
    TPaletteHandle palette(CopyPalette(bitmap->Palette()));

    FPixels.swap(pixels);
    FWidth = bitmap->FWidth;
    FHeight = bitmap->FHeight;
    FRowBytes = bitmap->FRowBytes;
    FPixelFormat = bitmap->FPixelFormat;
    FPalette = std::move(palette);
    FTransparentColor = bitmap->FTransparentColor;
    SetTransparent(bitmap->Transparent());
    Changed();
}

void TBitmap::DrawToCanvas(TCanvas& canvas, const TRect& rect)
{
    if (Empty() || rect.IsEmpty()) return;
    // The spans are taken in 64 bits because a rectangle from -2000000000 to 2000000000 is
    // 4000000000 wide, more than a 32-bit width can hold. Such a rectangle draws nothing.
    if (std::int64_t(rect.Right) - rect.Left > INT32_MAX || std::int64_t(rect.Bottom) - rect.Top > INT32_MAX) return;
    if (Transparent()) {
        const TColor key =
            FTransparentColor == clNone ? PixelColor(0, FHeight - 1) : ColorToRGB(FTransparentColor);
        TransparentBlt(canvas, rect.Left, rect.Top, rect.Width(), rect.Height(), Canvas(), 0, 0, FWidth, FHeight, key);
        return;
    }
    if (rect.Width() == FWidth && rect.Height() == FHeight) {
        BitBlt(canvas, rect.Left, rect.Top, FWidth, FHeight, Canvas(), 0, 0);
        return;
    }
    // The stretch mode belongs to the caller's canvas, so the previous one is put back on both
    // ways out, the exception included.
    const int mode = SetStretchBltMode(canvas, COLORONCOLOR);
    try {
        StretchBlt(canvas, rect.Left, rect.Top, rect.Width(), rect.Height(), Canvas(), 0, 0, FWidth, FHeight);
    } catch (...) {
        SetStretchBltMode(canvas, mode);
        throw;
    }
    SetStretchBltMode(canvas, mode);
}

}  // namespace platform
