// TPNGDecoder: everything that lives for one load of a TPNGGraphic, from the
// header chunk's second reading to the end of the chunk stream: the chunk
// reader (stream, head, buffer, running CRC), the inflater, the cursor into
// the current image data chunk, the palette made while loading and the
// picture's header record.
//
// LoadFromStream makes one after the header scan and the "Preparing..."
// notice and runs it; its destructor is the load's clean-up on every path:
// the inflater and the chunk buffer go with it and the closing notice is
// sent. The picture keeps only what the load leaves (its bitmap, ImageInfo,
// the colour manager's settings, BackColor, TransColor, BytesPerPixel and
// ProgressArea).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/graphics/Palette.h"
#include "png/ChunkReader.h"
#include "png/LZ77Decoder.h"
#include "png/PNGGraphic.h"

namespace png {

// The transparency a picture without an alpha sample takes from its tRNS.
enum TTransparency : std::uint8_t {
    trNone,
    trColorKey,    // gray or RGB: one sample value at the file's depth
    trAlphaTable,  // palette: an alpha for each of the first indices
};

class TPNGDecoder {
public:
    // Reads the header chunk's head; the stream stands just behind the
    // signature.
    TPNGDecoder(TPNGGraphic& graphic, platform::TStream& stream);
    // Sends the closing notice; the inflater and the buffers are released.
    ~TPNGDecoder();
    TPNGDecoder(const TPNGDecoder&) = delete;
    TPNGDecoder& operator=(const TPNGDecoder&) = delete;

    // The chunk loop up to IEND, then the end of the inflater (raising its
    // failure). Errors as listed in PNGGraphic.h.
    void Decode();

private:
    // ---- Chunk handlers ----------------------------------------------------
    void ReadPalette();
    void ReadGamma();
    void ReadBackground();
    void ReadTransparency();

    // What the chunks before the image data said about transparency.
    TTransparency Transparency() const;

    // Chooses the colour manager's sides, the bitmap's pixel format and the
    // gray palette or colour table for a colour type, depth and kind of
    // transparency; returns the bytes per pixel.
    std::int32_t ConfigureColors(std::uint8_t colorType, std::uint8_t bitDepth, TTransparency transparency);

    // ---- Image data --------------------------------------------------------
    // Called standing on the first IDAT head; returns standing on the head
    // of the first chunk after the image data.
    void DecodeImageData();
    // Fills count bytes at buffer (filter byte and row) from the IDAT run.
    void InflateRow(std::uint8_t* buffer, std::uint64_t count);
    // Loads the next IDAT chunk with data into the chunk buffer; false when
    // the image data has run out.
    bool NextImageData();
    // After the last row: the rest of the image data must end the zlib
    // stream when the rows took all they needed.
    void FinishImageData(bool rowsFilled);
    void MoveProgressArea();

    TPNGGraphic& FGraphic;
    TChunkReader FChunks;
    TPNGHeader FHeader{};
    TLZ77Decoder FInflater;
    // The current IDAT chunk's data lies in the chunk buffer; DataCursor
    // counts the bytes already handed to zlib.
    std::uint32_t FDataSize = 0;
    std::uint32_t FDataCursor = 0;
    // Made while loading and handed to the bitmap by DecodeImageData; owned
    // here until then, so a failed load or a second PLTE leaks nothing.
    platform::TPaletteHandle FPaletteHandle;
    // The PLTE before the image data (entries × 3 bytes, 0 before one), kept
    // for the colour table of a palette picture with tRNS.
    std::array<std::uint8_t, 3 * 256> FPalette{};
    std::uint32_t FPaletteEntries = 0;
    bool FPaletteSeen = false;
    // tRNS: the alphas of the first indices, or a gray (first value) or RGB
    // key at the file's depth.
    std::array<std::uint8_t, 256> FAlphas{};
    std::uint32_t FAlphaCount = 0;
    std::optional<std::array<std::uint16_t, 3>> FColorKey;
    // A valid gAMA or bKGD has been taken; later ones are passed over.
    bool FGammaTaken = false;
    bool FBackgroundTaken = false;
};

}  // namespace png
