// Builds PNG byte streams for tests: chunks with their CRCs (computed with
// zlib's crc32, independent of the reader's own), an IHDR record, a zlib
// stream of raw filtered rows, and the re-chunking of an encoded file's image
// data. Nothing here judges a file; the malformed fixtures are made by
// writing exactly the bytes a test wants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pngtest {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& out, const Bytes& more);
void AppendBE16(Bytes& out, std::uint16_t v);
void AppendBE32(Bytes& out, std::uint32_t v);
Bytes BE16s(std::initializer_list<std::uint16_t> values);

// The eight signature bytes.
Bytes Signature();

// length, type, data and CRC; crcDelta is added to the correct CRC (a
// non-zero value gives a CRC error).
Bytes Chunk(std::string_view type, const Bytes& data, std::uint32_t crcDelta = 0);

// The 13 data bytes of a header chunk.
Bytes IhdrData(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colorType,
               std::uint8_t interlace = 0, std::uint8_t compression = 0, std::uint8_t filter = 0);

// zlib stream (with header and Adler-32) of the bytes.
Bytes Deflate(const Bytes& raw, int level = 6);

// A file assembled chunk by chunk, starting with the signature.
class TPngBuilder {
public:
    TPngBuilder() : FBytes(Signature()) {}
    TPngBuilder& Add(std::string_view type, const Bytes& data, std::uint32_t crcDelta = 0)
    {
        Append(FBytes, Chunk(type, data, crcDelta));
        return *this;
    }
    TPngBuilder& Raw(const Bytes& bytes)
    {
        Append(FBytes, bytes);
        return *this;
    }
    TPngBuilder& Ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colorType,
                      std::uint8_t interlace = 0)
    {
        return Add("IHDR", IhdrData(width, height, bitDepth, colorType, interlace));
    }
    TPngBuilder& Iend() { return Add("IEND", {}); }
    const Bytes& Done() const { return FBytes; }

private:
    Bytes FBytes;
};

// The chunks of a file, for taking an encoded file apart (up to the first
// chunk that runs past the end, as WalkChunks walks them).
struct TChunk {
    std::string Type;
    Bytes Data;
};
std::vector<TChunk> SplitChunks(const Bytes& png);
Bytes JoinChunks(const std::vector<TChunk>& chunks);

// The same file with its image data (all IDAT chunks joined) split again at
// pseudo-random positions given by seed, with some empty IDAT chunks among
// them; pieces is the number of non-empty chunks wanted.
Bytes RechunkImageData(const Bytes& png, std::uint32_t seed, int pieces);

}  // namespace pngtest
