#include "png/PNGGraphic.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "png/Crc32.h"
#include "png/LZ77Decoder.h"

namespace png {

using platform::EInvalidGraphic;

namespace {

constexpr std::uint32_t IHDR = ChunkType("IHDR");
constexpr std::uint32_t IDAT = ChunkType("IDAT");
constexpr std::uint32_t IEND = ChunkType("IEND");
constexpr std::uint32_t PLTE = ChunkType("PLTE");
constexpr std::uint32_t gAMA = ChunkType("gAMA");
constexpr std::uint32_t bKGD = ChunkType("bKGD");
constexpr std::uint32_t tRNS = ChunkType("tRNS");

// Bit 5 of the first type byte marks an ancillary chunk.
constexpr std::uint8_t AncillaryBit = 0x20;
// Display gamma that every file gamma is paired with.
constexpr float DisplayGamma = 2.2f;
// gAMA stores the gamma times 100000.
constexpr double GammaScale = 100000.0;

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

std::uint16_t BigEndian16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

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

[[noreturn]] void RaiseInvalid(std::string_view pattern) { throw EInvalidGraphic(pattern, {"PNG"}); }

// Releases the chunk buffer when the header scan leaves, whichever way.
struct TChunkDataRelease {
    std::vector<std::uint8_t>& Data;
    ~TChunkDataRelease() { std::vector<std::uint8_t>().swap(Data); }
};

std::unique_ptr<platform::TGraphic> CreatePNGGraphic() { return std::make_unique<TPNGGraphic>(); }

}  // namespace

TPNGHeader ParsePNGHeader(const std::uint8_t* data)
{
    TPNGHeader header;
    header.Columns = BigEndian32(data);
    header.Rows = BigEndian32(data + 4);
    header.BitDepth = data[8];
    header.ColorType = data[9];
    header.CompressionMethod = data[10];
    header.FilterMethod = data[11];
    header.InterlaceMethod = data[12];
    return header;
}

const platform::TGraphicClass& TPNGGraphic::GraphicClass()
{
    static const platform::TGraphicClass graphicClass{"TPNGGraphic", &CreatePNGGraphic};
    return graphicClass;
}

TPNGGraphic::TPNGGraphic() : FConverter(std::make_unique<TColorManager>()) {}

TPNGGraphic::~TPNGGraphic() = default;

void TPNGGraphic::Assign(const platform::TGraphic& source)
{
    if (const auto* png = dynamic_cast<const TPNGGraphic*>(&source)) FImageInfo = png->FImageInfo;
    TBitmap::Assign(source);
}

// ---- Chunk access ----------------------------------------------------------

void TPNGGraphic::ReadChunkHead()
{
    std::uint8_t head[8];
    FInputStream->ReadBuffer(head, sizeof(head));
    FChunkHead.DataLength = BigEndian32(head);
    std::memcpy(FChunkHead.TypeCode.data(), head + 4, 4);
    FRunningCrc = Crc32Update(0, FChunkHead.TypeCode.data(), 4);
}

void TPNGGraphic::ReadChunkData()
{
    // The buffer no longer holds image data once another chunk goes into it.
    FDataSize = 0;
    FDataCursor = 0;

    const std::uint32_t length = FChunkHead.DataLength;
    // A length is only a claim: the data and its CRC must be in the stream
    // before the buffer is sized for them.
    if (std::int64_t(length) + 4 > FInputStream->Remaining())
        throw platform::EReadError(std::string(platform::SReadError));
    FChunkData.resize(length);
    FInputStream->ReadBuffer(FChunkData.data(), length);
    std::uint8_t stored[4];
    FInputStream->ReadBuffer(stored, sizeof(stored));
    FRunningCrc = Crc32Update(FRunningCrc, FChunkData.data(), length);
    if (FRunningCrc != BigEndian32(stored)) RaiseInvalid(SCRCError);
}

bool TPNGGraphic::ChunkTypeIs(std::uint32_t type) const
{
    constexpr std::uint32_t IgnoreBit5 = 0xDFDFDFDF;
    return (BigEndian32(FChunkHead.TypeCode.data()) & IgnoreBit5) == (type & IgnoreBit5);
}

void TPNGGraphic::SkipChunk()
{
    FInputStream->Seek(std::int64_t(FChunkHead.DataLength) + 4, platform::TSeekOrigin::soCurrent);
}

void TPNGGraphic::ReleaseChunkData()
{
    std::vector<std::uint8_t>().swap(FChunkData);
    FDataSize = 0;
    FDataCursor = 0;
}

// ---- Header scan ------------------------------------------------------------

bool TPNGGraphic::ScanHeader(platform::TStream& stream)
{
    FImageInfo = TPNGImageInfo{};
    FImageInfo.ImageGamma = 1.0f;
    FInputStream = &stream;
    TChunkDataRelease release{FChunkData};

    std::uint8_t signature[PNGSignature.size()];
    stream.ReadBuffer(signature, sizeof(signature));
    if (!std::equal(PNGSignature.begin(), PNGSignature.end(), signature)) return false;

    ReadChunkHead();
    if (!ChunkTypeIs(IHDR)) return false;
    FImageInfo.Flags |= ifHeaderFound;
    ReadChunkData();
    if (FChunkData.size() < PNGHeaderSize) return false;
    const TPNGHeader header = ParsePNGHeader(FChunkData.data());
    if (header.Columns == 0 || header.Rows == 0) return false;

    FImageInfo.ImageWidth = header.Columns;
    FImageInfo.ImageHeight = header.Rows;
    FImageInfo.CompressionCode = header.CompressionMethod == 0 ? 2 : 0;
    FImageInfo.SampleBits = header.BitDepth;
    switch (header.ColorType) {
    case 0: FImageInfo.Layout = TSampleLayout::slGray; FImageInfo.SampleCount = 1; break;
    case 2: FImageInfo.Layout = TSampleLayout::slRGB; FImageInfo.SampleCount = 3; break;
    case 3: FImageInfo.Layout = TSampleLayout::slIndexed; FImageInfo.SampleCount = 1; break;
    case 4: FImageInfo.Layout = TSampleLayout::slGrayAlpha; FImageInfo.SampleCount = 2; break;
    case 6: FImageInfo.Layout = TSampleLayout::slRGBAlpha; FImageInfo.SampleCount = 4; break;
    default: FImageInfo.Layout = TSampleLayout::slUnknown; FImageInfo.SampleCount = 1; break;
    }
    FImageInfo.PixelBits = std::uint8_t(FImageInfo.SampleCount * FImageInfo.SampleBits);
    FImageInfo.FilterCode = header.FilterMethod;
    FImageInfo.IsInterlaced = header.InterlaceMethod != 0;
    FImageInfo.AlphaPresent = FImageInfo.Layout == TSampleLayout::slGrayAlpha ||
                              FImageInfo.Layout == TSampleLayout::slRGBAlpha ||
                              FImageInfo.Layout == TSampleLayout::slBGRAlpha;

    // The file's gamma, wherever its chunk stands; everything else is passed
    // over unread. A file without gAMA and IEND ends with the read error.
    for (;;) {
        ReadChunkHead();
        if (ChunkTypeIs(gAMA)) {
            ReadChunkData();
            if (FChunkData.size() >= 4) FImageInfo.ImageGamma = float(BigEndian32(FChunkData.data()) / GammaScale);
            return true;
        }
        SkipChunk();
        if (ChunkTypeIs(IEND)) return true;
    }
}

// ---- Loading -------------------------------------------------------------------

void TPNGGraphic::LoadFromStream(platform::TStream& stream)
{
    Reset();
    FStreamStart = stream.Position();
    FInflater.reset();
    FInputStream = &stream;
    // The stream is the caller's; no reference to it outlives the load.
    struct TStreamRelease {
        platform::TStream*& Stream;
        ~TStreamRelease() { Stream = nullptr; }
    } streamRelease{FInputStream};

    if (!ScanHeader(stream)) RaiseInvalid(SInvalidImage);
    stream.SetPosition(FStreamStart + std::int64_t(PNGSignature.size()));

    FProgressArea = platform::Rect(0, 0, std::int32_t(std::min<std::uint32_t>(FImageInfo.ImageWidth, INT32_MAX)), 1);
    Progress(platform::TProgressStage::psStarting, 0, false, FProgressArea, std::string(SPreparing));

    FPaletteHandle.reset();
    FBackColor = platform::clWhite;
    FTransColor = platform::clNone;

    ReadChunkHead();
    ReleaseChunkData();
    FConverter->SetInputFlags(cfByteSwap);
    // Gamma is this file's matter: a gAMA of an earlier load into the same
    // picture must not correct this one.
    FConverter->SetOutputFlags(FConverter->OutputFlags() & ~cfApplyGamma);

    try {
        ReadChunks();
    } catch (...) {
        FinishLoading(true);
        throw;
    }
    FinishLoading(false);
}

void TPNGGraphic::ReadChunks()
{
    ReadChunkData();
    if (FChunkData.size() < PNGHeaderSize) RaiseInvalid(SInvalidImage);
    const TPNGHeader header = ParsePNGHeader(FChunkData.data());

    if (FImageInfo.CompressionCode != 2)
        throw EInvalidGraphic(SUnsupportedFeature, {SCompressionScheme, "PNG"});
    FInflater = std::make_unique<TLZ77Decoder>(Z_PARTIAL_FLUSH, false);
    FInflater->StartInflate();

    // Image data comes as one run of IDAT chunks. A later run is taken as an
    // unexpected critical chunk: decoding it would refill the whole bitmap
    // once more, and a file of many tiny runs could keep a large picture
    // decoding for hours.
    bool imageDecoded = false;
    for (;;) {
        ReadChunkHead();
        if (ChunkTypeIs(IDAT) && !imageDecoded) {
            Progress(platform::TProgressStage::psEnding, 0, false, FProgressArea, std::string());
            // Returns standing on the chunk after the image data, which is
            // skipped below like an unhandled one.
            DecodeImageData(header);
            imageDecoded = true;
        } else if (ChunkTypeIs(PLTE)) {
            ReadPalette(header);
            continue;
        } else if (ChunkTypeIs(gAMA)) {
            ReadGamma();
            continue;
        } else if (ChunkTypeIs(bKGD)) {
            ReadBackground(header);
            continue;
        } else if (ChunkTypeIs(tRNS)) {
            ReadTransparency(header);
            continue;
        }

        SkipChunk();
        if (ChunkTypeIs(IEND)) break;
        if (!(FChunkHead.TypeCode[0] & AncillaryBit)) throw EInvalidGraphic(std::string(SUnknownCriticalChunk));
    }
}

void TPNGGraphic::FinishLoading(bool quiet)
{
    std::exception_ptr endFailure;
    if (std::unique_ptr<TLZ77Decoder> inflater = std::move(FInflater)) {
        try {
            inflater->FinishInflate();
        } catch (const platform::EGraphicCompression&) {
            if (!quiet) endFailure = std::current_exception();
        }
    }
    ReleaseChunkData();
    Progress(platform::TProgressStage::psEnding, 0, false, FProgressArea, std::string());
    if (endFailure) std::rethrow_exception(endFailure);
}

void TPNGGraphic::ReadPalette(const TPNGHeader& header)
{
    if (FChunkHead.DataLength % 3 != 0) RaiseInvalid(SInvalidPalette);
    ReadChunkData();
    if (header.ColorType != 3) return;
    // The colour set-up comes first: the manager fits the entries to the
    // input and output depths it sets.
    FBytesPerPixel = ConfigureColors(3, header.BitDepth);
    FPaletteHandle.reset(FConverter->BuildColorPalette(FChunkData.data(), 0, FChunkHead.DataLength / 3, false));
}

void TPNGGraphic::ReadGamma()
{
    ReadChunkData();
    if (FChunkData.size() < 4) return;
    const float gamma = float(BigEndian32(FChunkData.data()) / GammaScale);
    FConverter->SetGammaPair(gamma, DisplayGamma);
    FConverter->SetOutputFlags(FConverter->OutputFlags() | cfApplyGamma);
    FImageInfo.Flags |= ifGammaApplied;
}

void TPNGGraphic::ReadBackground(const TPNGHeader& header)
{
    ReadChunkData();
    const std::uint8_t* data = FChunkData.data();
    const std::size_t length = FChunkData.size();
    switch (header.ColorType) {
    case 0:
    case 4:
        // The gray value lands in the red byte only, as the colour value of
        // a gray-palette bitmap's fill.
        if (length >= 2) FBackColor = GraySample(BigEndian16(data), header.BitDepth);
        break;
    case 2:
    case 6:
        if (length >= 6)
            FBackColor = platform::RGB(ColorSample(BigEndian16(data), header.BitDepth),
                                       ColorSample(BigEndian16(data + 2), header.BitDepth),
                                       ColorSample(BigEndian16(data + 4), header.BitDepth));
        break;
    default:
        // A palette index, taken as the colour value it is.
        if (length >= 1) FBackColor = data[0];
        break;
    }
}

void TPNGGraphic::ReadTransparency(const TPNGHeader& header)
{
    ReadChunkData();
    const std::uint8_t* data = FChunkData.data();
    const std::size_t length = FChunkData.size();
    if (header.ColorType == 0 && length >= 2) {
        const std::uint8_t v = GraySample(BigEndian16(data), header.BitDepth);
        FTransColor = platform::RGB(v, v, v);
    } else if (header.ColorType == 2 && length >= 6) {
        FTransColor = platform::RGB(ColorSample(BigEndian16(data), header.BitDepth),
                                    ColorSample(BigEndian16(data + 2), header.BitDepth),
                                    ColorSample(BigEndian16(data + 4), header.BitDepth));
    }
    // Alpha pictures carry their own alpha, palette alphas are not used.
}

// ---- Colour set-up ------------------------------------------------------------

std::int32_t TPNGGraphic::ConfigureColors(std::uint8_t colorType, std::uint8_t bitDepth)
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
    case 0:
        if (!depth124 && !depth8_16) RaiseInvalid(SInvalidColorFormat);
        setup = {TSampleLayout::slGray, 1, TSampleLayout::slGray, 1,
                 std::uint8_t(bitDepth == 2 ? 4 : bitDepth == 16 ? 8 : bitDepth), true, (bitDepth + 7) / 8};
        break;
    case 2:
        if (!depth8_16) RaiseInvalid(SInvalidColorFormat);
        setup = {TSampleLayout::slRGB, 3, TSampleLayout::slBGR, 3, 8, false, bitDepth * 3 / 8};
        break;
    case 3:
        if (!depth124 && bitDepth != 8) RaiseInvalid(SInvalidColorFormat);
        setup = {TSampleLayout::slIndexed, 1, TSampleLayout::slIndexed, 1, std::uint8_t(bitDepth == 2 ? 4 : bitDepth),
                 false, 1};
        break;
    case 4:
        if (!depth8_16) RaiseInvalid(SInvalidColorFormat);
        setup = {TSampleLayout::slGrayAlpha, 1, TSampleLayout::slIndexed, 1, 8, true, bitDepth * 2 / 8};
        break;
    case 6:
        if (!depth8_16) RaiseInvalid(SInvalidColorFormat);
        setup = {TSampleLayout::slRGBAlpha, 4, TSampleLayout::slBGRAlpha, 4, 8, false, bitDepth * 4 / 8};
        break;
    default:
        RaiseInvalid(SInvalidColorFormat);
    }

    FConverter->SetInputLayout(setup.InputLayout);
    FConverter->SetOutputLayout(setup.OutputLayout);
    FConverter->SetInputSampleCount(setup.InputSamples);
    FConverter->SetOutputSampleCount(setup.OutputSamples);
    FConverter->SetInputSampleBits(bitDepth);
    FConverter->SetOutputSampleBits(setup.OutputBits);

    SetPixelFormat(setup.OutputLayout == TSampleLayout::slBGR       ? platform::TPixelFormat::pf24bit
                   : setup.OutputLayout == TSampleLayout::slBGRAlpha ? platform::TPixelFormat::pf32bit
                                                                     : FConverter->PixelFormatFor(1));
    if (setup.GrayPalette) FPaletteHandle.reset(FConverter->BuildGrayPalette(false));
    return setup.BytesPerPixel;
}

}  // namespace png
