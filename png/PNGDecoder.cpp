#include "png/PNGDecoder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/graphics/Canvas.h"
#include "platform/core/Exceptions.h"
#include "png/Messages.h"
#include "png/Unfilter.h"

namespace png {

using platform::EInvalidGraphic;

namespace {

// Display gamma that every file gamma is paired with.
constexpr float DisplayGamma = 2.2f;
// gAMA stores the gamma times 100000.
constexpr double GammaScale = 100000.0;
constexpr std::uint32_t MaxBitmapSide = INT32_MAX;

[[noreturn]] void RaiseInvalid(std::string_view pattern) { throw EInvalidGraphic(pattern, {"PNG"}); }

// A gray sample of a bKGD or tRNS chunk brought to the 8-bit value the
// bitmap holds (2-bit samples the way the 4-bit bitmap shows them).
std::uint8_t GraySample(std::uint16_t s, std::uint8_t bitDepth)
{
    switch (bitDepth) {
    case 2: return std::uint8_t(MulDivWord(s, 15, 3));
    case 16: return std::uint8_t(MulDivWord(s, 255, 65535));
    default: return std::uint8_t(s);
    }
}

std::uint8_t ColorSample(std::uint16_t s, std::uint8_t bitDepth)
{
    return bitDepth == 16 ? std::uint8_t(MulDivWord(s, 255, 65535)) : std::uint8_t(s);
}

platform::TColor RGBSamples(const std::uint8_t* data, std::uint8_t bitDepth)
{
    return platform::RGB(ColorSample(BigEndian16(data), bitDepth), ColorSample(BigEndian16(data + 2), bitDepth),
                         ColorSample(BigEndian16(data + 4), bitDepth));
}

// Keeps the canvas locked while the background is filled, released also
// when the fill fails.
struct TCanvasLock {
    platform::TCanvas& Canvas;
    explicit TCanvasLock(platform::TCanvas& canvas) : Canvas(canvas) { Canvas.Lock(); }
    ~TCanvasLock() { Canvas.Unlock(); }
    TCanvasLock(const TCanvasLock&) = delete;
    TCanvasLock& operator=(const TCanvasLock&) = delete;
};

}  // namespace

TPNGDecoder::TPNGDecoder(TPNGGraphic& graphic, platform::TStream& stream)
    : FGraphic(graphic), FChunks(stream), FInflater(Z_PARTIAL_FLUSH, false)
{
    FChunks.ReadChunkHead();
    TColorManager& converter = *FGraphic.FConverter;
    converter.SetInputFlags(cfByteSwap);
    // Gamma is this file's matter: a gAMA of an earlier load into the same
    // picture must not correct this one.
    converter.SetOutputFlags(converter.OutputFlags() & ~cfApplyGamma);
}

TPNGDecoder::~TPNGDecoder()
{
    FChunks.ReleaseData();
    // A destructor cannot pass a listener's failure on; the load's own
    // outcome is what the caller sees.
    try {
        FGraphic.Progress(platform::TProgressStage::psEnding, 0, false, FGraphic.FProgressArea, {});
    } catch (...) {
    }
}

void TPNGDecoder::Decode()
{
    FChunks.ReadChunkData();
    if (FChunks.DataSize() < PNGHeaderSize) RaiseInvalid(SInvalidImage);
    FHeader = ParsePNGHeader(FChunks.Data());

    if (FGraphic.FImageInfo.CompressionCode != ccDeflate)
        throw EInvalidGraphic(SUnsupportedFeature, {SCompressionScheme, "PNG"});
    FInflater.StartInflate();

    // Image data comes as one run of IDAT chunks. A later run is taken as an
    // unexpected critical chunk: decoding it would refill the whole bitmap
    // once more, and a file of many tiny runs could keep a large picture
    // decoding for hours.
    bool imageDecoded = false;
    for (;;) {
        FChunks.ReadChunkHead();
        if (FChunks.ChunkTypeIs(IDAT) && !imageDecoded) {
            FGraphic.Progress(platform::TProgressStage::psEnding, 0, false, FGraphic.FProgressArea, {});
            // Returns standing on the chunk after the image data, which is
            // skipped below like an unhandled one.
            DecodeImageData();
            imageDecoded = true;
        } else if (FChunks.ChunkTypeIs(PLTE)) {
            ReadPalette();
            continue;
        } else if (FChunks.ChunkTypeIs(gAMA)) {
            ReadGamma();
            continue;
        } else if (FChunks.ChunkTypeIs(bKGD)) {
            ReadBackground();
            continue;
        } else if (FChunks.ChunkTypeIs(tRNS)) {
            ReadTransparency();
            continue;
        }

        FChunks.SkipChunk();
        if (FChunks.ChunkTypeIs(IEND)) break;
        if (FChunks.IsCritical()) throw EInvalidGraphic(SUnknownCriticalChunk);
    }
    FInflater.FinishInflate();
}

// ---- Chunk handlers -----------------------------------------------------------

void TPNGDecoder::ReadPalette()
{
    if (FChunks.Head().DataLength % 3 != 0) RaiseInvalid(SInvalidPalette);
    FChunks.ReadChunkData();
    if (FHeader.ColorType != ctIndexed) return;
    // The colour set-up comes first: the manager fits the entries to the
    // input and output depths it sets.
    FGraphic.FBytesPerPixel = ConfigureColors(ctIndexed, FHeader.BitDepth);
    FPaletteHandle.reset(FGraphic.FConverter->BuildColorPalette(FChunks.Data(), plRGB8, FChunks.Head().DataLength / 3,
                                                                false));
}

void TPNGDecoder::ReadGamma()
{
    FChunks.ReadChunkData();
    if (FChunks.DataSize() < 4) return;
    const float gamma = float(BigEndian32(FChunks.Data()) / GammaScale);
    TColorManager& converter = *FGraphic.FConverter;
    converter.SetGammaPair(gamma, DisplayGamma);
    converter.SetOutputFlags(converter.OutputFlags() | cfApplyGamma);
    FGraphic.FImageInfo.Flags |= ifGammaApplied;
}

void TPNGDecoder::ReadBackground()
{
    FChunks.ReadChunkData();
    const std::uint8_t* data = FChunks.Data();
    const std::size_t length = FChunks.DataSize();
    switch (FHeader.ColorType) {
    case ctGray:
    case ctGrayAlpha:
        // The gray value lands in the red byte only, as the colour value of
        // a gray-palette bitmap's fill.
        if (length >= 2) FGraphic.FBackColor = GraySample(BigEndian16(data), FHeader.BitDepth);
        break;
    case ctRGB:
    case ctRGBAlpha:
        if (length >= 6) FGraphic.FBackColor = RGBSamples(data, FHeader.BitDepth);
        break;
    default:
        // A palette index, taken as the colour value it is.
        if (length >= 1) FGraphic.FBackColor = data[0];
        break;
    }
}

void TPNGDecoder::ReadTransparency()
{
    FChunks.ReadChunkData();
    const std::uint8_t* data = FChunks.Data();
    const std::size_t length = FChunks.DataSize();
    if (FHeader.ColorType == ctGray && length >= 2) {
        const std::uint8_t v = GraySample(BigEndian16(data), FHeader.BitDepth);
        FGraphic.FTransColor = platform::RGB(v, v, v);
    } else if (FHeader.ColorType == ctRGB && length >= 6) {
        FGraphic.FTransColor = RGBSamples(data, FHeader.BitDepth);
    }
    // Alpha pictures carry their own alpha, palette alphas are not used.
}

// ---- Colour set-up ------------------------------------------------------------

std::int32_t TPNGDecoder::ConfigureColors(std::uint8_t colorType, std::uint8_t bitDepth)
{
    struct TSetup {
        TSampleLayout InputLayout;
        std::uint8_t InputSamples;
        TSampleLayout OutputLayout;
        std::uint8_t OutputSamples;
        std::uint8_t OutputBits;
        bool GrayPalette;
        std::int32_t BytesPerPixel;
    };
    const bool depth124 = bitDepth == 1 || bitDepth == 2 || bitDepth == 4;
    const bool depth8_16 = bitDepth == 8 || bitDepth == 16;
    TSetup setup{};
    switch (colorType) {
    case ctGray:
        if (!depth124 && !depth8_16) RaiseInvalid(SInvalidColorFormat);
        setup = {TSampleLayout::slGray, 1, TSampleLayout::slGray, 1,
                 std::uint8_t(bitDepth == 2 ? 4 : bitDepth == 16 ? 8 : bitDepth), true, (bitDepth + 7) / 8};
        break;
    case ctRGB:
        if (!depth8_16) RaiseInvalid(SInvalidColorFormat);
        setup = {TSampleLayout::slRGB, 3, TSampleLayout::slBGR, 3, 8, false, bitDepth * 3 / 8};
        break;
    case ctIndexed:
        if (!depth124 && bitDepth != 8) RaiseInvalid(SInvalidColorFormat);
        setup = {TSampleLayout::slIndexed, 1, TSampleLayout::slIndexed, 1, std::uint8_t(bitDepth == 2 ? 4 : bitDepth),
                 false, 1};
        break;
    case ctGrayAlpha:
        if (!depth8_16) RaiseInvalid(SInvalidColorFormat);
        setup = {TSampleLayout::slGrayAlpha, 1, TSampleLayout::slIndexed, 1, 8, true, bitDepth * 2 / 8};
        break;
    case ctRGBAlpha:
        if (!depth8_16) RaiseInvalid(SInvalidColorFormat);
        setup = {TSampleLayout::slRGBAlpha, 4, TSampleLayout::slBGRAlpha, 4, 8, false, bitDepth * 4 / 8};
        break;
    default:
        RaiseInvalid(SInvalidColorFormat);
    }

    TColorManager& converter = *FGraphic.FConverter;
    converter.SetInputLayout(setup.InputLayout);
    converter.SetOutputLayout(setup.OutputLayout);
    converter.SetInputSampleCount(setup.InputSamples);
    converter.SetOutputSampleCount(setup.OutputSamples);
    converter.SetInputSampleBits(bitDepth);
    converter.SetOutputSampleBits(setup.OutputBits);

    FGraphic.SetPixelFormat(setup.OutputLayout == TSampleLayout::slBGR       ? platform::TPixelFormat::pf24bit
                            : setup.OutputLayout == TSampleLayout::slBGRAlpha ? platform::TPixelFormat::pf32bit
                                                                              : converter.PixelFormatFor(sdOutput));
    if (setup.GrayPalette) FPaletteHandle.reset(converter.BuildGrayPalette(false));
    return setup.BytesPerPixel;
}

// ---- Image data ---------------------------------------------------------------

void TPNGDecoder::MoveProgressArea()
{
    // Wraps instead of overflowing; the bitmap's own limits keep real
    // pictures far from it.
    platform::TRect& area = FGraphic.FProgressArea;
    area.Top = std::int32_t(std::uint32_t(area.Top) + 1);
    area.Bottom = std::int32_t(std::uint32_t(area.Bottom) + 1);
}

void TPNGDecoder::InflateRow(std::uint8_t* buffer, std::uint64_t count)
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
                if (!FChunks.ChunkTypeIs(IDAT)) return;
                FChunks.ReadChunkData();
                FDataCursor = 0;
                FDataSize = FChunks.Head().DataLength;
                FChunks.ReadChunkHead();
            }
        }

        const std::uint8_t* in = FChunks.Data() + FDataCursor;
        std::uint8_t* outEnd = out;
        FInflater.InflateInto(in, outEnd, FDataSize - FDataCursor,
                              std::uint32_t(std::min<std::uint64_t>(remaining, UINT32_MAX)));
        FDataCursor = std::uint32_t(in - FChunks.Data());

        if (FInflater.LastResult() == Z_STREAM_END) {
            // Ended short of the row, or with bytes behind its end.
            if (FInflater.OutputLeft() != 0 || FInflater.InputLeft() != 0) RaiseInvalid(SExtraCompressedData);
            return;
        }
        if (FInflater.LastResult() != Z_OK) RaiseInvalid(SCompressionError);

        remaining -= std::uint64_t(outEnd - out);
        out = outEnd;
        if (remaining == 0) return;
    }
}

void TPNGDecoder::DecodeImageData()
{
    TPNGGraphic& bitmap = FGraphic;
    bitmap.Progress(platform::TProgressStage::psStarting, 0, false, bitmap.FProgressArea, std::string(STransfering));

    if (bitmap.PixelFormat() == platform::TPixelFormat::pfDevice)
        bitmap.FBytesPerPixel = ConfigureColors(FHeader.ColorType, FHeader.BitDepth);
    const unsigned samplesPerPixel =
        unsigned(FHeader.BitDepth == 16 ? bitmap.FBytesPerPixel / 2 : bitmap.FBytesPerPixel);
    if (FPaletteHandle) bitmap.SetPalette(FPaletteHandle.release());

    // The bitmap takes 32-bit signed sides; anything larger is a picture it
    // cannot make.
    if (FHeader.Columns > MaxBitmapSide || FHeader.Rows > MaxBitmapSide) platform::RaiseOutOfResources();
    // A 16-bit row is up to twice as long as the bitmap row it becomes; the
    // two row buffers together are held to the bitmap's own limit, checked
    // before the bitmap is made, so that a header alone cannot claim
    // gigabytes for them.
    const std::uint64_t rowBytes = RowLength(FHeader.Columns, FHeader.BitDepth, samplesPerPixel);
    if (rowBytes + 1 > std::uint64_t(platform::TBitmap::MaxPixelBytes) / 2) platform::RaiseOutOfResources();
    bitmap.SetWidth(std::int32_t(FHeader.Columns));
    bitmap.SetHeight(std::int32_t(FHeader.Rows));
    {
        TCanvasLock lock(bitmap.Canvas());
        bitmap.Canvas().Brush.Color = bitmap.FBackColor;
        bitmap.Canvas().FillRect(platform::Rect(0, 0, bitmap.Width(), bitmap.Height()));
    }
    if (bitmap.FTransColor != platform::clNone) {
        bitmap.SetTransparentColor(bitmap.FTransColor);
        bitmap.SetTransparent(true);
    }

    const std::uint32_t width = std::uint32_t(bitmap.Width());
    const std::uint32_t height = std::uint32_t(bitmap.Height());
    // Both row buffers in one block, each rowBytes + 1 long and zero-filled.
    std::vector<std::uint8_t> rows =
        platform::Allocating([&] { return std::vector<std::uint8_t>(2 * std::size_t(rowBytes + 1)); });
    std::uint8_t* current = rows.data();
    std::uint8_t* prior = rows.data() + std::size_t(rowBytes + 1);
    const std::size_t bpp = std::size_t(bitmap.FBytesPerPixel);
    // Rows lie top-down RowBytes() apart; one address and a stride spare a
    // checked look-up per row.
    std::uint8_t* const topRow = height > 0 ? bitmap.ScanLine(0) : nullptr;
    const std::size_t pitch = std::size_t(bitmap.RowBytes());
    TColorManager& converter = *bitmap.FConverter;
    // Once a row request finds no input left and no IDAT chunk to load
    // (DataSize stays 0), every later request returns at once with nothing
    // changed, so the rows that remain skip it and are made from the row
    // buffers alone.
    FDataSize = 0;
    FDataCursor = 0;
    bool dataLeft = true;
    auto nextRow = [&](std::uint64_t bytes) {
        if (!dataLeft) return;
        InflateRow(current, bytes);
        dataLeft = FDataSize != 0;
    };

    if (FHeader.InterlaceMethod == imAdam7) {
        for (std::size_t pass = 0; pass < InterlacePasses.size(); ++pass) {
            const TInterlacePass& p = InterlacePasses[pass];
            if (width <= p.ColumnStart) continue;
            const std::uint64_t passBytes = RowLength(PassWidth(width, p), FHeader.BitDepth, samplesPerPixel) + 1;
            // The first row of every pass is unfiltered against zeros.
            std::fill_n(prior, rowBytes + 1, std::uint8_t(0));
            for (std::uint64_t y = p.RowStart; y < height; y += p.RowStep) {
                nextRow(passBytes);
                UnfilterRow(current[0], current + 1, prior + 1, bpp, std::size_t(passBytes - 1));
                converter.ConvertPixels(current + 1, topRow + std::size_t(y) * pitch, width, p.Mask);
                std::swap(current, prior);
                if (pass == InterlacePasses.size() - 1) MoveProgressArea();
            }
        }
    } else {
        for (std::uint32_t y = 0; y < height; ++y) {
            nextRow(rowBytes + 1);
            UnfilterRow(current[0], current + 1, prior + 1, bpp, std::size_t(rowBytes));
            converter.ConvertPixels(current + 1, topRow + std::size_t(y) * pitch, width, 0xFF);
            std::swap(current, prior);
            MoveProgressArea();
        }
    }

    // Compressed bytes beyond what the rows needed: verified, not inflated.
    while (FChunks.ChunkTypeIs(IDAT)) {
        FChunks.ReadChunkData();
        FChunks.ReadChunkHead();
    }
}

}  // namespace png
