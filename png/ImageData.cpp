#include "png/ImageData.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Exceptions.h"
#include "png/LZ77Decoder.h"
#include "png/PNGGraphic.h"

namespace png {

namespace {

constexpr std::uint32_t IDAT = ChunkType("IDAT");
constexpr std::uint32_t MaxBitmapSide = INT32_MAX;

// Keeps the canvas locked while the background is filled, released also
// when the fill fails.
struct TCanvasLock {
    platform::TCanvas& Canvas;
    explicit TCanvasLock(platform::TCanvas& canvas) : Canvas(canvas) { Canvas.Lock(); }
    ~TCanvasLock() { Canvas.Unlock(); }
    TCanvasLock(const TCanvasLock&) = delete;
    TCanvasLock& operator=(const TCanvasLock&) = delete;
};

[[noreturn]] void RaiseInvalid(std::string_view pattern) { throw platform::EInvalidGraphic(pattern, {"PNG"}); }

}  // namespace

std::uint8_t PaethNeighbour(std::uint8_t left, std::uint8_t up, std::uint8_t upLeft)
{
    const int p = int(left) + int(up) - int(upLeft);
    const int pa = std::abs(p - int(left));
    const int pb = std::abs(p - int(up));
    const int pc = std::abs(p - int(upLeft));
    if (pa <= pb && pa <= pc) return left;
    return pc < pb ? upLeft : up;
}

void UnfilterRow(std::uint8_t filterType, std::uint8_t* row, const std::uint8_t* prior, std::size_t bpp,
                 std::size_t count)
{
    // The first bpp bytes have no left neighbour (it counts as 0).
    const std::size_t head = bpp < count ? bpp : count;
    switch (filterType) {
    case 1:  // Sub
        for (std::size_t i = bpp; i < count; ++i) row[i] = std::uint8_t(row[i] + row[i - bpp]);
        break;
    case 2:  // Up
        for (std::size_t i = 0; i < count; ++i) row[i] = std::uint8_t(row[i] + prior[i]);
        break;
    case 3:  // Average
        for (std::size_t i = 0; i < head; ++i) row[i] = std::uint8_t(row[i] + (prior[i] >> 1));
        for (std::size_t i = bpp; i < count; ++i)
            row[i] = std::uint8_t(row[i] + ((unsigned(row[i - bpp]) + prior[i]) >> 1));
        break;
    case 4:  // Paeth; without a left column it picks the byte above
        for (std::size_t i = 0; i < head; ++i) row[i] = std::uint8_t(row[i] + prior[i]);
        for (std::size_t i = bpp; i < count; ++i) {
            // PaethNeighbour with p folded in: |p - a| = |b - c|,
            // |p - b| = |a - c|, |p - c| = |a + b - 2c|.
            const int a = row[i - bpp], b = prior[i], c = prior[i - bpp];
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int predicted = (pa <= pb && pa <= pc) ? a : (pc < pb ? c : b);
            row[i] = std::uint8_t(row[i] + predicted);
        }
        break;
    default:  // None, and the undefined types, which are taken as None
        break;
    }
}

void TPNGGraphic::MoveProgressArea()
{
    // Wraps instead of overflowing; the bitmap's own limits keep real
    // pictures far from it.
    FProgressArea.Top = std::int32_t(std::uint32_t(FProgressArea.Top) + 1);
    FProgressArea.Bottom = std::int32_t(std::uint32_t(FProgressArea.Bottom) + 1);
}

void TPNGGraphic::InflateRow(std::uint8_t* buffer, std::uint64_t count)
{
    std::uint8_t* out = buffer;
    std::uint64_t remaining = count;
    for (;;) {
        if (FDataCursor == FDataSize) {
            // Next image data; IDAT chunks without data are passed over. Past
            // the last one the row keeps what the buffer held.
            FDataSize = 0;
            FDataCursor = 0;
            while (FDataSize == 0) {
                if (!ChunkTypeIs(IDAT)) return;
                ReadChunkData();
                FDataCursor = 0;
                FDataSize = FChunkHead.DataLength;
                ReadChunkHead();
            }
        }

        const std::uint8_t* in = FChunkData.data() + FDataCursor;
        std::uint8_t* outEnd = out;
        FInflater->InflateInto(in, outEnd, FDataSize - FDataCursor,
                               std::uint32_t(std::min<std::uint64_t>(remaining, UINT32_MAX)));
        FDataCursor = std::uint32_t(in - FChunkData.data());

        if (FInflater->LastResult() == Z_STREAM_END) {
            // Ended short of the row, or with bytes behind its end.
            if (FInflater->OutputLeft() != 0 || FInflater->InputLeft() != 0) RaiseInvalid(SExtraCompressedData);
            return;
        }
        if (FInflater->LastResult() != Z_OK) RaiseInvalid(SCompressionError);

        remaining -= std::uint64_t(outEnd - out);
        out = outEnd;
        if (remaining == 0) return;
    }
}

void TPNGGraphic::DecodeImageData(const TPNGHeader& header)
{
    Progress(platform::TProgressStage::psStarting, 0, false, FProgressArea, std::string(STransfering));

    if (PixelFormat() == platform::TPixelFormat::pfDevice)
        FBytesPerPixel = ConfigureColors(header.ColorType, header.BitDepth);
    const unsigned samplesPerPixel = unsigned(header.BitDepth == 16 ? FBytesPerPixel / 2 : FBytesPerPixel);
    if (FPaletteHandle) SetPalette(FPaletteHandle.release());

    // The bitmap takes 32-bit signed sides; anything larger is a picture it
    // cannot make.
    if (header.Columns > MaxBitmapSide || header.Rows > MaxBitmapSide)
        throw platform::EOutOfResources(std::string(platform::SOutOfResources));
    // A 16-bit row is up to twice as long as the bitmap row it becomes; the
    // two row buffers together are held to the bitmap's own limit, checked
    // before the bitmap is made, so that a header alone cannot claim
    // gigabytes for them.
    const std::uint64_t rowBytes = RowLength(header.Columns, header.BitDepth, samplesPerPixel);
    if (rowBytes + 1 > std::uint64_t(MaxPixelBytes) / 2)
        throw platform::EOutOfResources(std::string(platform::SOutOfResources));
    SetWidth(std::int32_t(header.Columns));
    SetHeight(std::int32_t(header.Rows));
    {
        TCanvasLock lock(Canvas());
        Canvas().Brush.Color = FBackColor;
        Canvas().FillRect(platform::Rect(0, 0, Width(), Height()));
    }
    if (FTransColor != platform::clNone) {
        SetTransparentColor(FTransColor);
        SetTransparent(true);
    }

    const std::uint32_t width = std::uint32_t(Width());
    const std::uint32_t height = std::uint32_t(Height());
    std::vector<std::uint8_t> first(std::size_t(rowBytes + 1));
    std::vector<std::uint8_t> second(std::size_t(rowBytes + 1));
    std::uint8_t* current = first.data();
    std::uint8_t* prior = second.data();
    const std::size_t bpp = std::size_t(FBytesPerPixel);

    if (header.InterlaceMethod == 1) {
        for (std::size_t pass = 0; pass < InterlacePasses.size(); ++pass) {
            const TInterlacePass& p = InterlacePasses[pass];
            if (width <= p.ColumnStart) continue;
            const std::uint64_t passBytes = RowLength(PassWidth(width, p), header.BitDepth, samplesPerPixel) + 1;
            // The first row of every pass is unfiltered against zeros.
            std::fill_n(prior, rowBytes + 1, std::uint8_t(0));
            for (std::uint64_t y = p.RowStart; y < height; y += p.RowStep) {
                InflateRow(current, passBytes);
                UnfilterRow(current[0], current + 1, prior + 1, bpp, std::size_t(passBytes - 1));
                FConverter->ConvertPixels(current + 1, ScanLine(std::int32_t(y)), width, p.Mask);
                std::swap(current, prior);
                if (pass == InterlacePasses.size() - 1) MoveProgressArea();
            }
        }
    } else {
        for (std::uint32_t y = 0; y < height; ++y) {
            InflateRow(current, rowBytes + 1);
            UnfilterRow(current[0], current + 1, prior + 1, bpp, std::size_t(rowBytes));
            FConverter->ConvertPixels(current + 1, ScanLine(std::int32_t(y)), width, 0xFF);
            std::swap(current, prior);
            MoveProgressArea();
        }
    }

    // Compressed bytes beyond what the rows needed: verified, not inflated.
    while (ChunkTypeIs(IDAT)) {
        ReadChunkData();
        ReadChunkHead();
    }
}

}  // namespace png
