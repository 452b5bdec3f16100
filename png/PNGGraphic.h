// TPNGGraphic: the PNG picture class, a bitmap that loads itself from a PNG
// stream. Registered with platform::TPicture for the extension "png" at
// module start-up (Registration.cpp).
//
// Loading (LoadFromStream) checks the signature and the header chunk
// (ScanHeader), then walks the chunks: PLTE, gAMA, bKGD and tRNS take effect
// when they come before the image data; the IDAT run is inflated row by row
// straight into a row buffer, unfiltered in place and converted by the
// picture's colour manager straight into the bitmap row (ImageData.cpp).
// Chunks the loop does not handle are skipped by seeking, unread and
// unverified; only the handled ones are read into the one chunk buffer and
// their CRC checked. The chunk directly after the image data is always
// skipped unread. The image data is one run of IDAT chunks; an IDAT chunk
// after a later chunk is an unexpected critical chunk.
//
// The result is a bitmap of pf1bit, pf4bit, pf8bit (gray palette or PLTE
// palette), pf24bit or pf32bit (straight alpha); a file with no image data
// leaves an empty pfDevice bitmap. Image data that runs out early is no
// error: the remaining rows are made from what the row buffers still hold.
//
// Errors (all raised as exceptions; every path releases the inflater, the
// chunk buffer and the row buffers):
//   EInvalidGraphic      malformed files, with the messages below
//   EGraphicCompression  "LZ77 decompression error." (zlib cannot start/end)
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
// Chunks shorter than their reader needs: an IHDR of fewer than 13 bytes
// makes the file an invalid one (SInvalidImage); a gAMA of fewer than 4 bytes,
// a bKGD of fewer than 1 (palette), 2 (gray) or 6 (RGB) bytes and a tRNS of
// fewer than 2 (gray) or 6 (RGB) bytes are read, their CRC verified, and then
// ignored, as an ancillary chunk the reader cannot use.
//
// Progress notifications of one load, in order: psStarting "Preparing..."
// (after the header scan), psEnding "" at the first IDAT chunk, psStarting
// "Transfering..." as the image data starts, and psEnding "" at the end of
// loading, also when it fails after the first one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/core/Colors.h"
#include "platform/graphics/Palette.h"
#include "platform/graphics/Picture.h"
#include "png/ColorManager.h"

namespace platform {
class TStream;
}

namespace png {

class TLZ77Decoder;

inline constexpr std::array<std::uint8_t, 8> PNGSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Messages; "%s" takes "PNG".
inline constexpr std::string_view SInvalidImage = "Cannot load image. Invalid or unexpected %s image format.";
inline constexpr std::string_view SCRCError = "Cannot load image. CRC error found in %s file.";
inline constexpr std::string_view SUnsupportedFeature = "Cannot load image. %s not supported for %s files.";
inline constexpr std::string_view SCompressionScheme = "The compression scheme is";
inline constexpr std::string_view SInvalidPalette = "Cannot load image. Palette in %s file is invalid.";
inline constexpr std::string_view SUnknownCriticalChunk = "Cannot load PNG image. Unexpected but critical chunk detected.";
inline constexpr std::string_view SInvalidColorFormat = "Invalid color format in %s file.";
inline constexpr std::string_view SExtraCompressedData = "Cannot load image. Extra compressed data found in %s file.";
inline constexpr std::string_view SCompressionError = "Cannot load image. Compression error found in %s file.";
inline constexpr std::string_view SPreparing = "Preparing...";
inline constexpr std::string_view STransfering = "Transfering...";

// The 13 data bytes of IHDR, the two 32-bit fields in host order.
struct TPNGHeader {
    std::uint32_t Columns = 0;
    std::uint32_t Rows = 0;
    std::uint8_t BitDepth = 0;
    std::uint8_t ColorType = 0;          // 0 gray, 2 RGB, 3 palette, 4 gray+alpha, 6 RGB+alpha
    std::uint8_t CompressionMethod = 0;  // 0 deflate
    std::uint8_t FilterMethod = 0;
    std::uint8_t InterlaceMethod = 0;    // 1 seven-pass; every other value reads as none
};
inline constexpr std::size_t PNGHeaderSize = 13;
// Reads the record field by field from the big-endian chunk data.
TPNGHeader ParsePNGHeader(const std::uint8_t* data);

// A chunk's head as it stands in the file, the length in host order.
struct TChunkHead {
    std::uint32_t DataLength = 0;
    std::array<std::uint8_t, 4> TypeCode{};
};

// A chunk type as one word of its four bytes in file order, for ChunkTypeIs.
constexpr std::uint32_t ChunkType(const char (&name)[5])
{
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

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
    std::uint8_t CompressionCode = 0;  // 2 for deflate, 0 for any other method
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
    // ---- Chunk access (PNGGraphic.cpp) -----------------------------------
    // Reads the next chunk head; RunningCrc covers its type.
    void ReadChunkHead();
    // Reads the current chunk's data into ChunkData and verifies its CRC.
    void ReadChunkData();
    // Compares types ignoring bit 5 of every byte (so case-blind).
    bool ChunkTypeIs(std::uint32_t type) const;
    // Moves past the current chunk's data and CRC without reading them.
    void SkipChunk();
    void ReleaseChunkData();

    // The chunk loop of a load, from the IHDR head on.
    void ReadChunks();
    void ReadPalette(const TPNGHeader& header);
    void ReadGamma();
    void ReadBackground(const TPNGHeader& header);
    void ReadTransparency(const TPNGHeader& header);
    // Cleans up after a load; quiet drops a failure of zlib's end (a load
    // that already failed reports its own error).
    void FinishLoading(bool quiet);

    // Chooses the colour manager's sides, the bitmap's pixel format and the
    // gray palette for a colour type and depth; returns the bytes per pixel.
    std::int32_t ConfigureColors(std::uint8_t colorType, std::uint8_t bitDepth);

    // ---- Image data (ImageData.cpp) --------------------------------------
    void DecodeImageData(const TPNGHeader& header);
    // Fills count bytes at buffer (filter byte and row) from the IDAT run.
    void InflateRow(std::uint8_t* buffer, std::uint64_t count);
    void MoveProgressArea();

    std::unique_ptr<TColorManager> FConverter;
    platform::TRect FProgressArea{};
    std::int64_t FStreamStart = 0;
    platform::TStream* FInputStream = nullptr;
    TPNGImageInfo FImageInfo{};
    std::unique_ptr<TLZ77Decoder> FInflater;
    // The current IDAT chunk's data lies in ChunkData; DataCursor counts the
    // bytes already handed to zlib. Any other chunk read into the buffer
    // voids it (DataSize 0), so no position outlives the data it points into.
    std::uint32_t FDataSize = 0;
    std::uint32_t FDataCursor = 0;
    std::vector<std::uint8_t> FChunkData;
    TChunkHead FChunkHead{};
    std::uint32_t FRunningCrc = 0;
    std::int32_t FBytesPerPixel = 0;
    // Made while loading and handed to the bitmap by DecodeImageData; owned
    // here until then, so a failed load or a second PLTE leaks nothing.
    platform::TPaletteHandle FPaletteHandle;
    // Zero until a load sets clNone / clWhite before reading any chunk.
    platform::TColor FTransColor = 0;
    platform::TColor FBackColor = 0;
    bool FShowReflection = false;
};

}  // namespace png
