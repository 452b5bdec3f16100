/*
 * Builds PNG bytes from the smallest part up: the big-endian appenders serve the chunk and header
 * builders, and JoinChunks puts the signature before a list of chunks. The way back runs through
 * the chunk walker, whose spans SplitChunks copies into type and data pairs. RechunkImageData uses
 * both directions to move the boundaries of the image data while its bytes keep their order. CRCs
 * are not carried over on the way; joining computes them anew.
 */
#include "support/PngWriter.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include <zlib.h>

#include "support/ChunkWalk.h"

namespace pngtest {

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void AppendBE16(Bytes& out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

void AppendBE32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

Bytes BE16s(std::initializer_list<std::uint16_t> values)
{
    Bytes out;
    for (auto v : values) AppendBE16(out, v);
    return out;
}

Bytes Signature() { return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }

Bytes Chunk(std::string_view type, const Bytes& data, std::uint32_t crcDelta)
{
    if (type.size() != 4) throw std::invalid_argument("chunk type of four bytes");
    Bytes out;
    AppendBE32(out, std::uint32_t(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    Append(out, data);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    // The CRC runs over type and data, not the length. An empty vector may give a null pointer,
    // for which zlib's crc32 returns its start value and would lose the CRC of the type.
    if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));
    AppendBE32(out, std::uint32_t(crc) + crcDelta);
    return out;
}

Bytes IhdrData(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colorType,
               std::uint8_t interlace, std::uint8_t compression, std::uint8_t filter)
{
    Bytes out;
    AppendBE32(out, width);
    AppendBE32(out, height);
    out.push_back(bitDepth);
    out.push_back(colorType);
    out.push_back(compression);
    out.push_back(filter);
    out.push_back(interlace);
    return out;
}

Bytes Deflate(const Bytes& raw, int level)
{
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), uLong(raw.size()), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    // compressBound gave only an upper limit; compress2 has put the real length into size.
    out.resize(size);
    return out;
}

std::vector<TChunk> SplitChunks(const Bytes& png)
{
    std::vector<TChunk> chunks;
    for (const TChunkSpan& c : WalkChunks(png))
        chunks.push_back({ChunkTypeOf(png, c), Bytes(png.begin() + std::ptrdiff_t(c.DataAt()),
                                                     png.begin() + std::ptrdiff_t(c.CrcAt()))});
    return chunks;
}

Bytes JoinChunks(const std::vector<TChunk>& chunks)
{
    Bytes out = Signature();
    for (const auto& c : chunks) Append(out, Chunk(c.Type, c.Data));
    return out;
}

Bytes RechunkImageData(const Bytes& png, std::uint32_t seed, int pieces)
{
    const std::vector<TChunk> chunks = SplitChunks(png);
    Bytes data;
    for (const auto& c : chunks)
        if (c.Type == "IDAT") Append(data, c.Data);

    std::mt19937 random(seed);
    std::vector<std::size_t> cuts{0, data.size()};
    // Cuts fall strictly inside the data, so 3 pieces need 2 of them.
    for (int i = 1; i < pieces && data.size() > 1; ++i)
        cuts.push_back(std::uniform_int_distribution<std::size_t>(1, data.size() - 1)(random));
    std::sort(cuts.begin(), cuts.end());

    std::vector<TChunk> idat;
    idat.push_back({"IDAT", {}});  // an empty chunk first
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        // Equal cuts merge: 0, 4, 4, 10 gives two pieces, not three. Empty data has the cuts 0, 0
        // and keeps just the leading empty chunk.
        if (cuts[i] == cuts[i + 1]) continue;
        idat.push_back({"IDAT", Bytes(data.begin() + std::ptrdiff_t(cuts[i]), data.begin() + std::ptrdiff_t(cuts[i + 1]))});
        if (random() % 3 == 0) idat.push_back({"IDAT", {}});
    }

    std::vector<TChunk> out;
    bool placed = false;
    for (const auto& c : chunks) {
        if (c.Type != "IDAT") {
            out.push_back(c);
        } else if (!placed) {
            // The whole new run goes where the first IDAT stood; later ones are dropped, since
            // their bytes are already in it.
            out.insert(out.end(), idat.begin(), idat.end());
            placed = true;
        }
    }
    return JoinChunks(out);
}

}  // namespace pngtest
