#include "png/PNGGraphic.h"

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "png/ChunkReader.h"
#include "png/Messages.h"
#include "png/PNGDecoder.h"

namespace png {

using platform::EInvalidGraphic;

namespace {

// gAMA stores the gamma times 100000.
constexpr double GammaScale = 100000.0;

[[noreturn]] void RaiseInvalid(std::string_view pattern) { throw EInvalidGraphic(pattern, {"PNG"}); }

std::unique_ptr<platform::TGraphic> CreatePNGGraphic() { return std::make_unique<TPNGGraphic>(); }

}  // namespace

// Does no length check: data must hold at least PNGHeaderSize bytes, which ScanHeader tests before
// calling. Bytes 00 00 01 00 at the start give Columns = 256.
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

std::optional<float> ParseGamma(const std::uint8_t* data, std::size_t size)
{
    if (size != 4) return std::nullopt;
    const std::uint32_t value = BigEndian32(data);
    if (value == 0 || value > std::uint32_t(INT32_MAX)) return std::nullopt;
    return float(value / GammaScale);
}

const platform::TGraphicClass& TPNGGraphic::GraphicClass()
{
    // Built on the first call, so it is ready even when another file's static initialiser asks for
    // it. Having been finished before the registration object's constructor ends, it is also
    // destroyed after that object, whose destructor still uses it.
    static const platform::TGraphicClass graphicClass{"TPNGGraphic", &CreatePNGGraphic};
    return graphicClass;
}

TPNGGraphic::TPNGGraphic() : FConverter(platform::Allocating([] { return std::make_unique<TColorManager>(); })) {}

TPNGGraphic::~TPNGGraphic() = default;

void TPNGGraphic::Assign(const platform::TGraphic& source)
{
    // For a source of another class the cast gives null and FImageInfo stays as it is.
    if (const auto* png = dynamic_cast<const TPNGGraphic*>(&source)) FImageInfo = png->FImageInfo;
    TBitmap::Assign(source);
}

// ---- Header scan ------------------------------------------------------------

bool TPNGGraphic::ScanHeader(platform::TStream& stream)
{
    FImageInfo = TPNGImageInfo{};
    FImageInfo.ImageGamma = 1.0f;
    // The scan's chunk buffer goes with its reader, whichever way it leaves.
    TChunkReader chunks(stream);

    std::uint8_t signature[PNGSignature.size()];
    stream.ReadBuffer(signature, sizeof(signature));
    if (!std::equal(PNGSignature.begin(), PNGSignature.end(), signature)) return false;

    chunks.ReadChunkHead();
    if (!chunks.ChunkTypeIs(IHDR)) return false;
    FImageInfo.Flags |= ifHeaderFound;
    chunks.ReadChunkData();
    // IHDR is 13 bytes, no more and no fewer.
    if (chunks.DataSize() != PNGHeaderSize) return false;
    const TPNGHeader header = ParsePNGHeader(chunks.Data());
    if (header.Columns == 0 || header.Rows == 0) return false;

    FImageInfo.ImageWidth = header.Columns;
    FImageInfo.ImageHeight = header.Rows;
    FImageInfo.CompressionCode = header.CompressionMethod == cmDeflate ? ccDeflate : ccUnsupported;
    FImageInfo.SampleBits = header.BitDepth;
    switch (header.ColorType) {
    case ctGray: FImageInfo.Layout = TSampleLayout::slGray; FImageInfo.SampleCount = 1; break;
    case ctRGB: FImageInfo.Layout = TSampleLayout::slRGB; FImageInfo.SampleCount = 3; break;
    case ctIndexed: FImageInfo.Layout = TSampleLayout::slIndexed; FImageInfo.SampleCount = 1; break;
    case ctGrayAlpha: FImageInfo.Layout = TSampleLayout::slGrayAlpha; FImageInfo.SampleCount = 2; break;
    case ctRGBAlpha: FImageInfo.Layout = TSampleLayout::slRGBAlpha; FImageInfo.SampleCount = 4; break;
    default: FImageInfo.Layout = TSampleLayout::slUnknown; FImageInfo.SampleCount = 1; break;
    }
    FImageInfo.PixelBits = std::uint8_t(FImageInfo.SampleCount * FImageInfo.SampleBits);
    FImageInfo.FilterCode = header.FilterMethod;
    FImageInfo.IsInterlaced = header.InterlaceMethod != imNone;
    FImageInfo.AlphaPresent = FImageInfo.Layout == TSampleLayout::slGrayAlpha ||
                              FImageInfo.Layout == TSampleLayout::slRGBAlpha ||
                              FImageInfo.Layout == TSampleLayout::slBGRAlpha;

    // The file's gamma, wherever its chunk stands (one the standard does not
    // allow counts as absent); everything else is passed over unread. A file
    // without gAMA and IEND ends with the read error.
    for (;;) {
        chunks.ReadChunkHead();
        if (chunks.ChunkTypeIs(gAMA)) {
            chunks.ReadChunkData();
            if (const std::optional<float> gamma = ParseGamma(chunks.Data(), chunks.DataSize())) {
                FImageInfo.ImageGamma = *gamma;
                return true;
            }
            continue;
        }
        chunks.SkipChunk();
        if (chunks.ChunkTypeIs(IEND)) return true;
    }
}

// ---- Loading -------------------------------------------------------------------

void TPNGGraphic::LoadFromStream(platform::TStream& stream)
{
    // Whatever a load allocates (the bitmap, the chunk and row buffers, the
    // palettes), running out of memory is EOutOfResources.
    platform::Allocating([&] { Load(stream); });
}

void TPNGGraphic::Load(platform::TStream& stream)
{
    Reset();
    const std::int64_t start = stream.Position();
    if (!ScanHeader(stream)) RaiseInvalid(SInvalidImage);
    stream.SetPosition(start + std::int64_t(PNGSignature.size()));

    FProgressArea = platform::Rect(0, 0, std::int32_t(std::min<std::uint32_t>(FImageInfo.ImageWidth, INT32_MAX)), 1);
    Progress(platform::TProgressStage::psStarting, 0, false, FProgressArea, std::string(SPreparing));
    FBackColor = platform::clWhite;
    FTransColor = platform::clNone;

    // From the decoder's making on, its end is the load's clean-up. A file
    // refused part way through its rows leaves no picture behind.
    try {
        TPNGDecoder decoder(*this, stream);
        decoder.Decode();
    } catch (...) {
        Reset();
        throw;
    }
}

}  // namespace png
