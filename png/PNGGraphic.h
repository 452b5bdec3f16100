// TPNGGraphic: the PNG picture class, a bitmap that loads itself from a PNG
// stream. Registered with platform::TPicture for the extension "png" at
// module start-up (Registration.cpp).
//
// Loading (LoadFromStream) checks the signature and the header chunk
// (ScanHeader), then hands the chunk stream to a decoder made for this load
// alone (TPNGDecoder, PNGDecoder.h): PLTE, gAMA, bKGD and tRNS take effect
// when they come before the image data; the IDAT run is inflated row by row
// straight into a row buffer, unfiltered in place (Unfilter.h) and converted
// by the picture's colour manager straight into the bitmap row.
// Chunks the loop does not handle are skipped by seeking, unread and
// unverified; only the handled ones are read into the one chunk buffer (or,
// from a memory stream, taken where they lie) and their CRC checked. The
// chunk directly after the image data is always skipped unread, and a PLTE
// there or later is passed over. The image data is one run of IDAT chunks;
// an IDAT chunk after a later chunk is an unexpected critical chunk.
//
// The result is a bitmap of pf1bit, pf4bit, pf8bit (gray palette or PLTE
// palette), pf24bit, or pf32bit with straight alpha for every picture with
// transparency: an alpha sample, a palette tRNS (its alphas for the first
// indices, the others opaque) or a gray or RGB tRNS key (a pixel equal to it
// at the file's depth transparent, every other opaque). A file with no image
// data leaves an empty pfDevice bitmap. Image data that runs out before the
// last row is no error: the rows it does not reach keep the background fill.
//
// Errors (all raised as exceptions; every path releases the inflater, the
// chunk buffer and the row buffers, and a failed load leaves the picture
// empty):
//   EInvalidGraphic      malformed files, with the messages of Messages.h
//   EGraphicCompression  "LZ77 decompression error." (zlib cannot start or
//                        end; the image data ends before its zlib stream)
//   EColorConversionError  the colour manager's refusals
//   EReadError           "Stream read error": the stream ends inside a chunk
//                        or before IEND, or a chunk claims more data than the
//                        stream still holds (checked before the chunk buffer
//                        is sized for it)
//   EOutOfResources      a picture the bitmap layer cannot make: its own
//                        refusal of large bitmaps, a width or height above
//                        2^31 - 1, and row buffers that together would pass
//                        the bitmap's own limit (TBitmap::MaxPixelBytes)
//
// Chunks of the wrong size: an IHDR of other than 13 bytes makes the file an
// invalid one (SInvalidImage); a gAMA of other than 4 bytes (or of 0, or past
// 2^31 - 1), a bKGD of fewer than 1 (palette), 2 (gray) or 6 (RGB) bytes and
// a tRNS of fewer than 2 (gray) or 6 (RGB) bytes, or of a palette picture
// with no PLTE before it or more alphas than entries, are read, their CRC
// verified, and then ignored, as an ancillary chunk the reader cannot use.
//
// Progress notifications of one load, in order: psStarting "Preparing..."
// (after the header scan), psEnding "" at the first IDAT chunk, psStarting
// "Transfering..." as the image data starts, and psEnding "" at the end of
// loading, also when it fails after the first one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/graphics/Bitmap.h"
#include "platform/core/Colors.h"
#include "platform/graphics/Palette.h"
#include "platform/graphics/Picture.h"
#include "png/ColorManager.h"

namespace platform {
class TStream;
}

namespace png {

class TPNGDecoder;

inline constexpr std::array<std::uint8_t, 8> PNGSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Codes of the header record, with the file format's values.
enum TColorType : std::uint8_t {
    ctGray = 0,
    ctRGB = 2,
    ctIndexed = 3,  // palette indices
    ctGrayAlpha = 4,
    ctRGBAlpha = 6,
};
enum TCompressionMethod : std::uint8_t { cmDeflate = 0 };
enum TFilterMethod : std::uint8_t { fmAdaptive = 0 };  // the five row filters
enum TInterlaceMethod : std::uint8_t {
    imNone = 0,
    imAdam7 = 1,  // seven passes
};
// ImageInfo's CompressionCode for the header's compression method.
enum TCompressionCode : std::uint8_t {
    ccUnsupported = 0,  // any method but deflate
    ccDeflate = 2,
};

// The 13 data bytes of IHDR, the two 32-bit fields in host order. The codes
// stay bytes: a file may hold any value, and the reader judges them.
struct TPNGHeader {
    std::uint32_t Columns = 0;
    std::uint32_t Rows = 0;
    std::uint8_t BitDepth = 0;
    std::uint8_t ColorType = 0;          // TColorType
    std::uint8_t CompressionMethod = 0;  // TCompressionMethod
    std::uint8_t FilterMethod = 0;
    std::uint8_t InterlaceMethod = 0;    // TInterlaceMethod
};
inline constexpr std::size_t PNGHeaderSize = 13;
// Reads the record field by field from the big-endian chunk data.
TPNGHeader ParsePNGHeader(const std::uint8_t* data);
// The gamma of a gAMA chunk's data: its 4 bytes ÷ 100000. None for another
// length, for 0 and for values past 2^31 - 1, which the standard does not
// allow; such a chunk counts as absent.
std::optional<float> ParseGamma(const std::uint8_t* data, std::size_t size);

enum TImageInfoFlag : std::uint8_t {
    ifHeaderFound = 1,   // the first chunk was a header chunk
    ifGammaApplied = 2,  // a gAMA chunk reached the colour manager while loading
};

// The picture's properties as the header scan found them.
struct TPNGImageInfo {
    std::uint8_t Flags = 0;  // TImageInfoFlag bits
    std::uint32_t ImageWidth = 0;
    std::uint32_t ImageHeight = 0;
    TSampleLayout Layout = TSampleLayout::slUnknown;
    std::uint8_t SampleBits = 0;
    std::uint8_t SampleCount = 0;
    std::uint8_t PixelBits = 0;
    std::uint8_t CompressionCode = 0;  // TCompressionCode
    float ImageGamma = 0.0f;           // first gAMA / 100000; 1.0 without one
    bool IsInterlaced = false;
    bool AlphaPresent = false;
    std::uint8_t FilterCode = 0;
};

class TPNGGraphic : public platform::TBitmap {
public:
    // The class record the picture holder makes instances from.
    static const platform::TGraphicClass& GraphicClass();

    TPNGGraphic();
    ~TPNGGraphic() override;

    // Copies ImageInfo from another TPNGGraphic, then assigns the bitmap
    // part as any bitmap does.
    void Assign(const platform::TGraphic& source) override;
    void DrawToCanvas(platform::TCanvas& canvas, const platform::TRect& rect) override;
    void LoadFromStream(platform::TStream& stream) override;

    // Checks the signature and the header chunk and looks ahead for a gAMA
    // chunk; fills ImageInfo. False for a file that is not a PNG picture.
    bool ScanHeader(platform::TStream& stream);

    const TPNGImageInfo& ImageInfo() const { return FImageInfo; }
    TColorManager& Converter() { return *FConverter; }
    const TColorManager& Converter() const { return *FConverter; }

    // Drawing adds a mirrored reflection below the picture; loading leaves it.
    bool ShowReflection() const { return FShowReflection; }
    void SetShowReflection(bool value) { FShowReflection = value; }

    // What the last load left.
    platform::TColor BackColor() const { return FBackColor; }
    platform::TColor TransColor() const { return FTransColor; }
    std::int32_t BytesPerPixel() const { return FBytesPerPixel; }
    // Starts as (0, 0, width, 1) and moves down a pixel per decoded row (per
    // row of the last pass when interlaced).
    const platform::TRect& ProgressArea() const { return FProgressArea; }

private:
    void Load(platform::TStream& stream);

    // A load's decoder fills the picture: its bitmap and the fields below.
    friend class TPNGDecoder;

    std::unique_ptr<TColorManager> FConverter;
    platform::TRect FProgressArea{};
    TPNGImageInfo FImageInfo{};
    std::int32_t FBytesPerPixel = 0;
    // Zero until a load sets clNone / clWhite before reading any chunk.
    platform::TColor FTransColor = 0;
    platform::TColor FBackColor = 0;
    bool FShowReflection = false;
};

}  // namespace png
