#include "png/PNGDecoder.h"

#include <algorithm>
#include <bit>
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
constexpr std::uint32_t MaxBitmapSide = INT32_MAX;

// Bit depths as a set: each depth the format allows is a bit of its own.
enum TDepths : std::uint8_t { dp1 = 1, dp2 = 2, dp4 = 4, dp8 = 8, dp16 = 16 };
constexpr std::uint8_t dpPacked = dp1 | dp2 | dp4 | dp8;
constexpr std::uint8_t dpAll = dpPacked | dp16;
constexpr std::uint8_t dpWide = dp8 | dp16;

// Output bits per sample: 8, or the depth as an indexed bitmap shows it
// (2 bits as 4, 16 as 8, 1, 4 and 8 as they are).
enum TOutputBits : std::uint8_t { obEight, obIndexed };

enum TPaletteKind : std::uint8_t {
    pkNone,
    pkGray,        // a gray ramp for the output depth
    pkChunk,       // made from the PLTE by its handler
    pkColorTable,  // the PLTE and tRNS alphas as the manager's colour table
};

struct TColorSetup {
    std::uint8_t ColorType;
    TTransparency Transparency;
    std::uint8_t Depths;       // TDepths bits
    std::uint8_t FileSamples;  // samples of a pixel in the file
    TSampleLayout InputLayout;
    std::uint8_t InputSamples;
    TSampleLayout OutputLayout;
    std::uint8_t OutputSamples;
    TOutputBits OutputBits;
    TPaletteKind Palette;
};

// Every colour type of the PNG standard, without and with the transparency a
// tRNS gives it. Without transparency gray and palette pictures become
// indexed bitmaps with a palette, RGB ones 24-bit blue, green, red; with
// alpha or a tRNS a picture becomes 32-bit blue, green, red and straight
// alpha, drawn blended. Samples of 16 bits become 8.
using enum TSampleLayout;
constexpr TColorSetup ColorSetups[] = {
    // type       transparency  depths    file  input (samples)  output (samples)  bits       palette
    {ctGray,      trNone,       dpAll,    1,    slGray,      1,  slGray,       1,    obIndexed, pkGray},
    {ctGray,      trColorKey,   dpAll,    1,    slGray,      1,  slBGRAlpha,   4,    obEight,   pkNone},
    {ctRGB,       trNone,       dpWide,   3,    slRGB,       3,  slBGR,        3,    obEight,   pkNone},
    {ctRGB,       trColorKey,   dpWide,   3,    slRGB,       3,  slBGRAlpha,   4,    obEight,   pkNone},
    {ctIndexed,   trNone,       dpPacked, 1,    slIndexed,   1,  slIndexed,    1,    obIndexed, pkChunk},
    {ctIndexed,   trAlphaTable, dpPacked, 1,    slIndexed,   1,  slBGRAlpha,   4,    obEight,   pkColorTable},
    {ctGrayAlpha, trNone,       dpWide,   2,    slGrayAlpha, 1,  slBGRAlpha,   4,    obEight,   pkNone},
    {ctRGBAlpha,  trNone,       dpWide,   4,    slRGBAlpha,  4,  slBGRAlpha,   4,    obEight,   pkNone},
};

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
    // IHDR is 13 bytes, no more and no fewer.
    if (FChunks.DataSize() != PNGHeaderSize) RaiseInvalid(SInvalidImage);
    FHeader = ParsePNGHeader(FChunks.Data());

    if (FGraphic.FImageInfo.CompressionCode != ccDeflate)
        throw EInvalidGraphic(SUnsupportedFeature, {SCompressionScheme, "PNG"});
    // The standard defines filter method 0 (the five row filters) alone, and
    // interlace methods 0 (none) and 1 (seven passes).
    if (FHeader.FilterMethod != fmAdaptive) throw EInvalidGraphic(SUnsupportedFeature, {SFilterMethod, "PNG"});
    if (FHeader.InterlaceMethod > imAdam7) throw EInvalidGraphic(SUnsupportedFeature, {SInterlaceMethod, "PNG"});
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
        } else if (FChunks.ChunkTypeIs(PLTE) && !imageDecoded) {
            ReadPalette();
            continue;
        } else if (FChunks.ChunkTypeIs(gAMA) && !FGammaTaken && !FPaletteSeen && !imageDecoded) {
            // gAMA stands before PLTE and the image data, once; one out of
            // place or a repeat is passed over unread, so a palette already
            // made never disagrees with the gamma recorded.
            ReadGamma();
            continue;
        } else if (FChunks.ChunkTypeIs(bKGD) && !FBackgroundTaken && !imageDecoded) {
            ReadBackground();
            continue;
        } else if (FChunks.ChunkTypeIs(tRNS) && Transparency() == trNone && !imageDecoded) {
            // tRNS stands before the image data, once.
            ReadTransparency();
            continue;
        }

        FChunks.SkipChunk();
        if (FChunks.ChunkTypeIs(IEND)) break;
        // A PLTE behind the image data comes too late to colour anything and
        // is passed over wherever it falls; every other critical chunk the
        // loop does not take stops the load.
        if (FChunks.IsCritical() && !FChunks.ChunkTypeIs(PLTE)) throw EInvalidGraphic(SUnknownCriticalChunk);
    }
    FInflater.FinishInflate();
}

// ---- Chunk handlers -----------------------------------------------------------

void TPNGDecoder::ReadPalette()
{
    // One PLTE at most, of 1 to 256 entries of three bytes; judged before its
    // data is read.
    const std::uint32_t length = FChunks.Head().DataLength;
    if (FPaletteSeen || length == 0 || length % 3 != 0 || length > FPalette.size()) RaiseInvalid(SInvalidPalette);
    FChunks.ReadChunkData();
    FPaletteSeen = true;
    if (FHeader.ColorType != ctIndexed) return;
    FPaletteEntries = length / 3;
    std::copy_n(FChunks.Data(), length, FPalette.begin());
    // The colour set-up comes first: the manager fits the entries to the
    // input and output depths it sets. A tRNS that follows sets it up again
    // at the image data.
    FGraphic.FBytesPerPixel = ConfigureColors(ctIndexed, FHeader.BitDepth, trNone);
    FPaletteHandle.reset(FGraphic.FConverter->BuildColorPalette(FChunks.Data(), plRGB8, FChunks.Head().DataLength / 3,
                                                                false));
}

void TPNGDecoder::ReadGamma()
{
    FChunks.ReadChunkData();
    const std::optional<float> gamma = ParseGamma(FChunks.Data(), FChunks.DataSize());
    if (!gamma) return;
    TColorManager& converter = *FGraphic.FConverter;
    converter.SetGammaPair(*gamma, DisplayGamma);
    converter.SetOutputFlags(converter.OutputFlags() | cfApplyGamma);
    FGraphic.FImageInfo.Flags |= ifGammaApplied;
    FGammaTaken = true;
}

void TPNGDecoder::ReadBackground()
{
    FChunks.ReadChunkData();
    const std::uint8_t* data = FChunks.Data();
    const std::size_t length = FChunks.DataSize();
    // A bKGD of another length than its colour type's is one the reader
    // cannot use.
    switch (FHeader.ColorType) {
    case ctGray:
    case ctGrayAlpha:
        // The gray value lands in the red byte only, as the colour value of
        // a gray-palette bitmap's fill.
        if (length != 2) return;
        FGraphic.FBackColor = GraySample(BigEndian16(data), FHeader.BitDepth);
        break;
    case ctRGB:
    case ctRGBAlpha:
        if (length != 6) return;
        FGraphic.FBackColor = RGBSamples(data, FHeader.BitDepth);
        break;
    default:
        // A palette index, taken as the colour value it is.
        if (length != 1) return;
        FGraphic.FBackColor = data[0];
        break;
    }
    FBackgroundTaken = true;
}

void TPNGDecoder::ReadTransparency()
{
    FChunks.ReadChunkData();
    const std::uint8_t* data = FChunks.Data();
    const std::size_t length = FChunks.DataSize();
    // A key sample holds its value in the low bits of its 16.
    const auto sample = [&](std::size_t at) {
        const unsigned bits = std::min<unsigned>(FHeader.BitDepth, 16);
        return std::uint16_t(BigEndian16(data + at) & ((1u << bits) - 1));
    };
    // A key of another length than its colour type's is one the reader
    // cannot use.
    if (FHeader.ColorType == ctGray && length == 2) {
        const std::uint8_t v = GraySample(BigEndian16(data), FHeader.BitDepth);
        FGraphic.FTransColor = platform::RGB(v, v, v);
        FColorKey = {sample(0), 0, 0};
    } else if (FHeader.ColorType == ctRGB && length == 6) {
        FGraphic.FTransColor = RGBSamples(data, FHeader.BitDepth);
        FColorKey = {sample(0), sample(2), sample(4)};
    } else if (FHeader.ColorType == ctIndexed && FPaletteSeen && length >= 1 &&
               length <= std::min(FPaletteEntries, 1u << std::min<unsigned>(FHeader.BitDepth, 8))) {
        // The alphas of the first palette entries, never more than the PLTE
        // before it holds nor than the depth can index (a PLTE of 16 entries
        // in a 1-bit picture has two); one out of place or too long is an
        // ancillary chunk the reader cannot use.
        std::copy_n(data, length, FAlphas.begin());
        FAlphaCount = std::uint32_t(length);
    }
    // Alpha pictures carry their own alpha.
}

TTransparency TPNGDecoder::Transparency() const
{
    switch (FHeader.ColorType) {
    case ctGray:
    case ctRGB: return FColorKey ? trColorKey : trNone;
    case ctIndexed: return FAlphaCount > 0 ? trAlphaTable : trNone;
    default: return trNone;
    }
}

// ---- Colour set-up ------------------------------------------------------------

std::int32_t TPNGDecoder::ConfigureColors(std::uint8_t colorType, std::uint8_t bitDepth, TTransparency transparency)
{
    const auto setup = std::find_if(std::begin(ColorSetups), std::end(ColorSetups), [&](const TColorSetup& row) {
        return row.ColorType == colorType && row.Transparency == transparency;
    });
    if (setup == std::end(ColorSetups) || !std::has_single_bit(bitDepth) || !(setup->Depths & bitDepth))
        RaiseInvalid(SInvalidColorFormat);
    // A palette picture's colours come from its PLTE, which must precede the
    // image data.
    if ((setup->Palette == pkChunk || setup->Palette == pkColorTable) && !FPaletteSeen) RaiseInvalid(SMissingPalette);

    TColorManager& converter = *FGraphic.FConverter;
    converter.SetInputLayout(setup->InputLayout);
    converter.SetOutputLayout(setup->OutputLayout);
    converter.SetInputSampleCount(setup->InputSamples);
    converter.SetOutputSampleCount(setup->OutputSamples);
    converter.SetInputSampleBits(bitDepth);
    converter.SetOutputSampleBits(setup->OutputBits == obEight ? 8 : bitDepth == 2 ? 4 : bitDepth == 16 ? 8 : bitDepth);
    if (transparency == trColorKey)
        converter.SetColorKey(*FColorKey);
    else
        converter.ClearColorKey();

    FGraphic.SetPixelFormat(converter.PixelFormatFor(sdOutput));
    switch (setup->Palette) {
    case pkGray: FPaletteHandle.reset(converter.BuildGrayPalette(false)); break;
    case pkColorTable:
        converter.BuildColorTable(FPalette.data(), plRGB8, FPaletteEntries, false,
                                  std::span<const std::uint8_t>(FAlphas.data(), FAlphaCount));
        // The bitmap holds colours: neither the PLTE handler's palette nor
        // the one its indexed format was given has a use.
        FPaletteHandle.reset();
        FGraphic.SetPalette(nullptr);
        break;
    case pkNone:
    case pkChunk: break;
    }
    return std::int32_t((setup->FileSamples * bitDepth + 7) / 8);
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

bool TPNGDecoder::NextImageData()
{
    // IDAT chunks without data are passed over.
    FDataSize = 0;
    FDataCursor = 0;
    while (FDataSize == 0) {
        if (!FChunks.ChunkTypeIs(IDAT)) return false;
        FChunks.ReadChunkData();
        FDataCursor = 0;
        FDataSize = FChunks.Head().DataLength;
        FChunks.ReadChunkHead();
    }
    return true;
}

void TPNGDecoder::InflateRow(std::uint8_t* buffer, std::uint64_t count)
{
    std::uint8_t* out = buffer;
    std::uint64_t remaining = count;
    for (;;) {
        if (FDataCursor == FDataSize && !NextImageData()) return;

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

    // Everything before the image data is known now, the transparency too.
    bitmap.FBytesPerPixel = ConfigureColors(FHeader.ColorType, FHeader.BitDepth, Transparency());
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
    // A row request that finds no input left and no IDAT chunk to load
    // leaves DataSize 0: the image data has ended short of that row, which
    // and every row after it keep the background fill.
    FDataSize = 0;
    FDataCursor = 0;
    bool dataLeft = true;
    auto nextRow = [&](std::uint64_t bytes) {
        if (!dataLeft) return false;
        InflateRow(current, bytes);
        dataLeft = FDataSize != 0;
        // The standard's row filter types are 0 to 4; no other may be read
        // as one of them.
        if (dataLeft && current[0] > ftPaeth) RaiseInvalid(SInvalidFilterType);
        return dataLeft;
    };

    if (FHeader.InterlaceMethod == imAdam7) {
        for (std::size_t pass = 0; pass < InterlacePasses.size(); ++pass) {
            const TInterlacePass& p = InterlacePasses[pass];
            if (width <= p.ColumnStart) continue;
            const std::uint64_t passBytes = RowLength(PassWidth(width, p), FHeader.BitDepth, samplesPerPixel) + 1;
            // The first row of every pass is unfiltered against zeros.
            std::fill_n(prior, rowBytes + 1, std::uint8_t(0));
            for (std::uint64_t y = p.RowStart; y < height; y += p.RowStep) {
                if (nextRow(passBytes)) {
                    UnfilterRow(current[0], current + 1, prior + 1, bpp, std::size_t(passBytes - 1));
                    converter.ConvertPixels(current + 1, topRow + std::size_t(y) * pitch, width, p.Mask);
                    std::swap(current, prior);
                }
                if (pass == InterlacePasses.size() - 1) MoveProgressArea();
            }
        }
    } else {
        for (std::uint32_t y = 0; y < height; ++y) {
            if (nextRow(rowBytes + 1)) {
                UnfilterRow(current[0], current + 1, prior + 1, bpp, std::size_t(rowBytes));
                converter.ConvertPixels(current + 1, topRow + std::size_t(y) * pitch, width, 0xFF);
                std::swap(current, prior);
            }
            MoveProgressArea();
        }
    }
    FinishImageData(dataLeft);
}

void TPNGDecoder::FinishImageData(bool rowsFilled)
{
    // The zlib stream ends with the Adler-32 of what it holds, which zlib
    // verifies as it reaches the end: after rows that took all they needed,
    // the rest of the image data, in whatever chunks it lies, must bring
    // the stream to that end, with no image data behind it. One byte of
    // room is enough to see that it holds no more pixels than the rows.
    std::uint8_t spare = 0;
    while (rowsFilled && FInflater.LastResult() == Z_OK) {
        if (FDataCursor == FDataSize && !NextImageData()) throw platform::EGraphicCompression(SLZ77Error);
        const std::uint8_t* in = FChunks.Data() + FDataCursor;
        std::uint8_t* out = &spare;
        FInflater.InflateInto(in, out, FDataSize - FDataCursor, 1);
        FDataCursor = std::uint32_t(in - FChunks.Data());
        if (out != &spare) RaiseInvalid(SExtraCompressedData);
        if (FInflater.LastResult() == Z_STREAM_END && FDataCursor != FDataSize) RaiseInvalid(SExtraCompressedData);
        if (FInflater.LastResult() != Z_OK && FInflater.LastResult() != Z_STREAM_END) RaiseInvalid(SCompressionError);
    }
    // Chunks left of the run are verified, not inflated; past a whole
    // stream they must be empty.
    while (FChunks.ChunkTypeIs(IDAT)) {
        FChunks.ReadChunkData();
        if (rowsFilled && FChunks.Head().DataLength != 0) RaiseInvalid(SExtraCompressedData);
        FChunks.ReadChunkHead();
    }
}

}  // namespace png
