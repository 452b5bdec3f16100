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

#include <cstdint>

#include "platform/graphics/Palette.h"
#include "png/ChunkReader.h"
#include "png/LZ77Decoder.h"
#include "png/PNGGraphic.h"

namespace png {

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

    // Chooses the colour manager's sides, the bitmap's pixel format and the
    // gray palette for a colour type and depth; returns the bytes per pixel.
    std::int32_t ConfigureColors(std::uint8_t colorType, std::uint8_t bitDepth);

    // ---- Image data --------------------------------------------------------
    // Called standing on the first IDAT head; returns standing on the head
    // of the first chunk after the image data.
    void DecodeImageData();
    // Fills count bytes at buffer (filter byte and row) from the IDAT run.
    void InflateRow(std::uint8_t* buffer, std::uint64_t count);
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
};

}  // namespace png
