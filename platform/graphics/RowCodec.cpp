/*
 * Converts runs of pixels between a bitmap row's own format and quads of four bytes: blue, green,
 * red and a fourth byte. Read turns palette indices into colours through a table built on first
 * use; Write goes the other way by searching for the nearest palette entry, with a cache for long
 * runs. Encode packs a single colour into the format's raw value by the same route. The table and
 * the cache are kept for the codec's lifetime, so the palette must stay alive and unchanged while
 * the codec is in use.
 */
#include "platform/graphics/RowCodec.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Must stay a power of two, since Nearest masks with size − 1; its shift by 20 is matched to these
// 12 bits of slot number.
constexpr std::size_t kCacheSize = 4096;
// Runs shorter than this search the palette directly; the cache would cost more.
constexpr std::int64_t kCacheFrom = 64;

// Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 | 7 =
// 255, 16 becomes 128 | 4 = 132, and 0 stays 0. Shifting the result right by 3 gives v back, so a
// value read and written again does not drift.
inline std::uint8_t Expand5(unsigned v) { return std::uint8_t((v << 3) | (v >> 2)); }
inline std::uint8_t Expand6(unsigned v) { return std::uint8_t((v << 2) | (v >> 4)); }

}  // namespace

TRowCodec::TRowCodec(TPixelFormat format, HPALETTE palette)
    : FFormat(format), FBits(BitsPerPixel(format)), FPalette(palette)
{
    if (!IsIndexedFormat(format)) return;
    // Limits matching to indices a pixel can hold: with 256 entries a 4-bit bitmap may use only
    // the first 16. A missing palette gives 0.
    FUsable = std::min(PaletteEntries(palette).size(), std::size_t(1) << FBits);
}

const std::uint8_t (*TRowCodec::Colors() const)[4]
{
    // A codec is made for every fill and every pixel access of an indexed
    // bitmap, and a fill never reads: the table is written at the first read,
    // entries first, then the rest black.
    if (!FColorsMade) {
        const auto& entries = PaletteEntries(FPalette);
        const std::size_t known = std::min<std::size_t>(entries.size(), 256);
        for (std::size_t i = 0; i < known; ++i) {
            FColors[i][0] = entries[i].peBlue;
            FColors[i][1] = entries[i].peGreen;
            FColors[i][2] = entries[i].peRed;
            FColors[i][3] = 255;
        }
        // Filling all 256 rows lets Read look up any stored index without a range check, even one
        // past the palette's end.
        for (std::size_t i = known; i < 256; ++i) {
            FColors[i][0] = FColors[i][1] = FColors[i][2] = 0;
            FColors[i][3] = 255;
        }
        FColorsMade = true;
    }
    return FColors;
}

void TRowCodec::Read(const std::uint8_t* row, std::int64_t x, std::int64_t count, std::uint8_t* quads) const
{
    switch (FFormat) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit: {
        const auto* colors = Colors();
        for (std::int64_t i = 0; i < count; ++i) std::memcpy(quads + 4 * i, colors[GetPixelIndex(row, x + i, FBits)], 4);
        break;
    }
    case TPixelFormat::pf8bit: {
        const auto* colors = Colors();
        for (std::int64_t i = 0; i < count; ++i) std::memcpy(quads + 4 * i, colors[row[x + i]], 4);
        break;
    }
    case TPixelFormat::pf15bit:
        for (std::int64_t i = 0; i < count; ++i) {
            // Pixels are stored low byte first, with blue in the lowest five bits; the top bit of
            // a 15-bit pixel is ignored.
            const unsigned w = row[2 * (x + i)] | (unsigned(row[2 * (x + i) + 1]) << 8);
            std::uint8_t* q = quads + 4 * i;
            q[0] = Expand5(w & 31);
            q[1] = Expand5((w >> 5) & 31);
            q[2] = Expand5((w >> 10) & 31);
            q[3] = 255;
        }
        break;
    case TPixelFormat::pf16bit:
        for (std::int64_t i = 0; i < count; ++i) {
            const unsigned w = row[2 * (x + i)] | (unsigned(row[2 * (x + i) + 1]) << 8);
            std::uint8_t* q = quads + 4 * i;
            q[0] = Expand5(w & 31);
            q[1] = Expand6((w >> 5) & 63);
            q[2] = Expand5((w >> 11) & 31);
            q[3] = 255;
        }
        break;
    case TPixelFormat::pf24bit:
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint8_t* p = row + 3 * (x + i);
            std::uint8_t* q = quads + 4 * i;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            q[3] = 255;
        }
        break;
    case TPixelFormat::pf32bit:
    case TPixelFormat::pfDevice:
        // The fourth byte is passed through as stored, unlike the other formats, which report 255.
        // The test keeps a negative count from turning into a huge size.
        if (count > 0) std::memcpy(quads, row + 4 * x, std::size_t(4 * count));
        break;
    case TPixelFormat::pfCustom:
        break;
    }
}

void TRowCodec::Write(std::uint8_t* row, std::int64_t x, std::int64_t count, const std::uint8_t* quads)
{
    switch (FFormat) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit:
        // Allocated by the first long run and then kept, so later short runs on the same codec use
        // the cache too.
        if (count >= kCacheFrom && FCacheKeys.empty()) {
            FCacheKeys.assign(kCacheSize, 0);
            FCacheIndices.assign(kCacheSize, 0);
        }
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint8_t* q = quads + 4 * i;
            SetPixelIndex(row, x + i, FBits, Nearest(q[0], q[1], q[2]));
        }
        break;
    case TPixelFormat::pf15bit:
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint8_t* q = quads + 4 * i;
            // Low bits are cut off, not rounded, and the fourth byte is dropped: 200 is stored as
            // 25 and reads back as 206. The unused top bit is written as 0.
            const unsigned w = (q[0] >> 3) | ((q[1] >> 3) << 5) | ((q[2] >> 3) << 10);
            row[2 * (x + i)] = std::uint8_t(w);
            row[2 * (x + i) + 1] = std::uint8_t(w >> 8);
        }
        break;
    case TPixelFormat::pf16bit:
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint8_t* q = quads + 4 * i;
            const unsigned w = (q[0] >> 3) | ((q[1] >> 2) << 5) | ((q[2] >> 3) << 11);
            row[2 * (x + i)] = std::uint8_t(w);
            row[2 * (x + i) + 1] = std::uint8_t(w >> 8);
        }
        break;
    case TPixelFormat::pf24bit:
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint8_t* q = quads + 4 * i;
            std::uint8_t* p = row + 3 * (x + i);
            p[0] = q[0];
            p[1] = q[1];
            p[2] = q[2];
        }
        break;
    case TPixelFormat::pf32bit:
    case TPixelFormat::pfDevice:
        if (count > 0) std::memcpy(row + 4 * x, quads, std::size_t(4 * count));
        break;
    case TPixelFormat::pfCustom:
        break;
    }
}

// Returns the bare palette index for indexed formats, otherwise the pixel's bytes with the first
// one lowest; bytes the format lacks stay 0. Pure red in pf16bit is 31 << 11, stored as 0x00, 0xF8
// and returned as 0xF800. The colour is split as given, so a system colour has to be resolved
// beforehand.
std::uint32_t TRowCodec::Encode(TColor rgb)
{
    const std::uint8_t quad[4] = {GetBValue(rgb), GetGValue(rgb), GetRValue(rgb), 255};
    if (IsIndexedFormat(FFormat)) return Nearest(quad[0], quad[1], quad[2]);
    std::uint8_t bytes[4] = {};
    Write(bytes, 0, 1, quad);
    return bytes[0] | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16) | (std::uint32_t(bytes[3]) << 24);
}

// The cache is direct-mapped: each colour has one slot, and a different colour falling into it
// simply replaces the entry. A collision therefore costs a new palette search but never gives a
// wrong index.
std::uint8_t TRowCodec::Nearest(std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    if (FUsable == 0) return 0;
    const TColor rgb = RGB(r, g, b);
    if (FCacheKeys.empty()) return NearestPaletteIndex(FPalette, rgb, FUsable);
    const std::size_t slot = ((rgb * 2654435761u) >> 20) & (kCacheSize - 1);
    // Keys are stored as colour + 1 because 0 marks an empty slot; otherwise black, whose value is
    // 0, would seem to be cached from the start.
    if (FCacheKeys[slot] != rgb + 1) {
        FCacheKeys[slot] = rgb + 1;
        FCacheIndices[slot] = NearestPaletteIndex(FPalette, rgb, FUsable);
    }
    return FCacheIndices[slot];
}

}  // namespace platform
