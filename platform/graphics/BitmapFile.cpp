// The Windows BMP file form of TBitmap: SaveToStream and LoadFromStream.
//
// Our rows already have the file's layout (padded to 4 bytes, 1-bit pixels
// most significant bit first, 4-bit high nibble first, 16-bit words and
// 24/32-bit blue-green-red little-endian), so each row is written and read
// whole; only the row order differs (the file stores the bottom row first).
#include <algorithm>
#include <cstring>

#include "platform/graphics/Bitmap.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace platform {

namespace {

constexpr std::int64_t kFileHeaderSize = 14;
constexpr std::int64_t kInfoHeaderSize = 40;
// Values of the header's compression field: plain rows, or rows whose channels are located by
// three colour masks.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::string_view SInvalidBitmap = "Bitmap image is not valid";

// Stores the low byte first by shifting, so the file is little-endian whatever the host's byte
// order. Bits above the lower 16 are dropped, which lets Put32 pass its whole value for the first
// half.
void Put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}
std::uint32_t Get16(const std::uint8_t* p) { return p[0] | (std::uint32_t(p[1]) << 8); }
std::uint32_t Get32(const std::uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

[[noreturn]] void RaiseInvalid() { throw EInvalidGraphic(SInvalidBitmap); }

}  // namespace

void TBitmap::SaveToStream(TStream& stream) const
{
    Allocating([&] { WriteBmp(stream); });
}

void TBitmap::LoadFromStream(TStream& stream)
{
    Allocating([&] { ReadBmp(stream); });
}

void TBitmap::WriteBmp(TStream& stream) const
{
    const int bits = BitsPerPixel(FPixelFormat);
    const bool bitFields = FPixelFormat == TPixelFormat::pf16bit;
    std::vector<TPaletteEntry> colors;
    if (IsIndexedFormat(FPixelFormat)) {
        // The palette can be longer than the format's indices reach, for example 256 entries kept
        // by a bitmap turned from pf8bit to pf4bit; only the first 16 are written then.
        const auto& entries = PaletteEntries(Palette());
        colors.assign(entries.begin(), entries.begin() + std::min(entries.size(), std::size_t(1) << bits));
        // A colour count of 0 would mean "all 2^bits": without a palette every
        // index is black, so write that many black entries.
        if (colors.empty()) colors.resize(std::size_t(1) << bits);
    }

    const std::int64_t imageSize = FRowBytes * FHeight;
    // The pixels start after both headers, the masks if there are any, and 4 bytes per colour: a
    // pf4bit bitmap with 16 colours gives 14 + 40 + 64 = 118.
    const std::int64_t offset = kFileHeaderSize + kInfoHeaderSize + (bitFields ? 12 : 0) + 4 * std::int64_t(colors.size());

    // Header fields that are not set below stay at the zero given here.
    std::vector<std::uint8_t> head(std::size_t(offset), 0);
    std::uint8_t* p = head.data();
    p[0] = 'B';
    p[1] = 'M';
    // The sum fits the 32-bit field, as Allocate and ReadBmp keep the pixel data within
    // MaxPixelBytes, 2^30, and the head adds little to that.
    Put32(p + 2, std::uint32_t(offset + imageSize));
    Put32(p + 10, std::uint32_t(offset));
    p += kFileHeaderSize;
    Put32(p + 0, std::uint32_t(kInfoHeaderSize));
    Put32(p + 4, std::uint32_t(FWidth));
    Put32(p + 8, std::uint32_t(FHeight));  // positive: bottom-up rows
    Put16(p + 12, 1);
    Put16(p + 14, std::uint32_t(bits));
    Put32(p + 16, bitFields ? kBiBitFields : kBiRgb);
    Put32(p + 20, std::uint32_t(imageSize));
    Put32(p + 32, std::uint32_t(colors.size()));
    p += kInfoHeaderSize;
    if (bitFields) {
        // The masks for red, green and blue in r5-g6-b5 words. ReadBmp compares against these same
        // three values to recognise pf16bit, so the two places have to agree.
        Put32(p + 0, 0xF800);
        Put32(p + 4, 0x07E0);
        Put32(p + 8, 0x001F);
        p += 12;
    }
    for (const TPaletteEntry& e : colors) {
        p[0] = e.peBlue;
        p[1] = e.peGreen;
        p[2] = e.peRed;
        p[3] = 0;
        p += 4;
    }
    stream.WriteBuffer(head.data(), std::int64_t(head.size()));
    for (std::int32_t y = FHeight - 1; y >= 0; --y) stream.WriteBuffer(ScanLine(y), FRowBytes);
}

// Works in three stages: the headers are checked, then the palette and the pixels are read into
// locals, and the members are replaced at the end. Positions count from where the stream stood on
// entry, so the picture may lie in the middle of a longer stream. When an exception is raised, the
// bitmap is unchanged but the stream stays wherever reading stopped.
void TBitmap::ReadBmp(TStream& stream)
{
    const std::int64_t start = stream.Position();
    std::uint8_t fileHeader[kFileHeaderSize];
    stream.ReadBuffer(fileHeader, kFileHeaderSize);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') RaiseInvalid();
    const std::uint32_t offset = Get32(fileHeader + 10);

    std::uint8_t info[kInfoHeaderSize + 12] = {};
    stream.ReadBuffer(info, 4);
    const std::uint32_t infoSize = Get32(info);
    if (infoSize < kInfoHeaderSize || infoSize > 4096) RaiseInvalid();
    // Later header versions carry the colour masks right after the first 40 bytes.
    const std::int64_t kept = std::min<std::int64_t>(infoSize, kInfoHeaderSize + 12);
    stream.ReadBuffer(info + 4, kept - 4);
    const std::int32_t width = std::int32_t(Get32(info + 4));
    const std::int32_t rawHeight = std::int32_t(Get32(info + 8));
    const std::uint32_t planes = Get16(info + 12), bits = Get16(info + 14);
    const std::uint32_t compression = Get32(info + 16), colorsUsed = Get32(info + 32);
    // INT32_MIN is refused because a negative height is negated below to get the row count, and
    // its positive counterpart does not fit in 32 bits.
    if (planes != 1 || width < 0 || rawHeight == INT32_MIN) RaiseInvalid();
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;

    std::int64_t tablePosition = start + kFileHeaderSize + infoSize;
    if (compression == kBiBitFields && infoSize == kInfoHeaderSize) {
        stream.SetPosition(tablePosition);
        stream.ReadBuffer(info + kInfoHeaderSize, 12);
        tablePosition += 12;
    } else if (compression != kBiRgb) {
        RaiseInvalid();
    }
    const std::uint32_t red = Get32(info + 40), green = Get32(info + 44), blue = Get32(info + 48);

    TPixelFormat format = TPixelFormat::pfCustom;
    switch (bits) {
    case 1: format = TPixelFormat::pf1bit; break;
    case 4: format = TPixelFormat::pf4bit; break;
    case 8: format = TPixelFormat::pf8bit; break;
    // Without masks 16-bit words count as 5-5-5. With masks only the two layouts that have a pixel
    // format of their own are accepted.
    case 16:
        if (compression == kBiRgb || (red == 0x7C00 && green == 0x03E0 && blue == 0x001F))
            format = TPixelFormat::pf15bit;
        else if (red == 0xF800 && green == 0x07E0 && blue == 0x001F)
            format = TPixelFormat::pf16bit;
        else
            RaiseInvalid();
        break;
    case 24: format = TPixelFormat::pf24bit; break;
    case 32:
        if (compression != kBiRgb && !(red == 0xFF0000 && green == 0xFF00 && blue == 0xFF)) RaiseInvalid();
        format = TPixelFormat::pf32bit;
        break;
    default: RaiseInvalid();
    }
    if (compression == kBiBitFields && bits != 16 && bits != 32) RaiseInvalid();

    TPaletteHandle palette;
    if (IsIndexedFormat(format)) {
        // A colour count of 0 stands for a full table, 256 entries at 8 bits. The count comes from
        // the file, so it is checked against MaxPaletteEntries before the table is allocated.
        const std::uint32_t count = colorsUsed ? colorsUsed : 1u << bits;
        if (count > MaxPaletteEntries) RaiseInvalid();
        std::vector<std::uint8_t> table(std::size_t(count) * 4);
        stream.SetPosition(tablePosition);
        stream.ReadBuffer(table.data(), std::int64_t(table.size()));
        TLogPalette record;
        record.palPalEntry.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            record.palPalEntry[i] = TPaletteEntry{table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
        palette.reset(CreatePalette(record));
    }

    std::vector<std::uint8_t> pixels;
    std::int64_t rowBytes = 0;
    // Refuse what the stream cannot hold before allocating for it; the size
    // limit itself is Allocate's.
    const std::int64_t rowLimit = (std::int64_t(width) * bits + 31) / 32 * 4;
    // The header's own offset decides where the pixels begin, so a gap between the colour table
    // and the rows is skipped.
    stream.SetPosition(start + offset);
    // Dividing avoids a product that could overflow 64 bits. For 100 pixels of 24 bits a row takes
    // 300 bytes; with 50 rows and 12000 bytes left, 12000 / 50 = 240 is less than 300, so the file
    // is refused. A size beyond MaxPixelBytes is reported as out of resources, a smaller one as an
    // invalid image.
    if (height > 0 && rowLimit > stream.Remaining() / height) {
        if (height > 0 && rowLimit > MaxPixelBytes / height) RaiseOutOfResources();
        RaiseInvalid();
    }
    Allocate(width, height, format, pixels, rowBytes);
    for (std::int32_t i = 0; i < height; ++i) {
        // In a bottom-up file of 3 rows the first row read lands in row 2 and the last in row 0.
        const std::int32_t y = topDown ? i : height - 1 - i;
        stream.ReadBuffer(pixels.data() + std::int64_t(y) * rowBytes, rowBytes);
    }

    // Reading is finished here, so the old image is given up only now. The old pixels are freed
    // with the local vector, and an image that is not indexed leaves the bitmap without a palette.
    FPixels.swap(pixels);
    FWidth = width;
    FHeight = height;
    FRowBytes = rowBytes;
    FPixelFormat = format;
    FPalette = std::move(palette);
    Changed();
}

}  // namespace platform
