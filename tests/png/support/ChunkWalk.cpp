/*
 * Finds chunks by hopping from length field to length field, and reads or repairs them by the
 * offsets found. ChunkTypeOf and MendChunkCrc index with a span's offsets unchecked, so a span
 * must be used with the bytes it was taken from.
 */
#include "support/ChunkWalk.h"

#include <zlib.h>

namespace pngtest {

std::uint32_t ReadBE32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

void WriteBE32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

std::vector<TChunkSpan> WalkChunks(std::span<const std::uint8_t> file)
{
    std::vector<TChunkSpan> chunks;
    std::size_t at = 8;
    // Twelve bytes are the smallest chunk: length, type and CRC. The test also keeps the
    // subtraction below from wrapping under zero.
    while (at + 12 <= file.size()) {
        const std::uint32_t length = ReadBE32(&file[at]);
        // Compared with what is left, not added to the offset: a length
        // near 2^32 must not wrap round into range.
        if (length > file.size() - at - 12) break;
        chunks.push_back({at, length});
        at += 12 + std::size_t(length);
    }
    return chunks;
}

std::string ChunkTypeOf(std::span<const std::uint8_t> file, const TChunkSpan& chunk)
{
    return std::string(file.begin() + std::ptrdiff_t(chunk.TypeAt()), file.begin() + std::ptrdiff_t(chunk.DataAt()));
}

void MendChunkCrc(std::span<std::uint8_t> file, const TChunkSpan& chunk)
{
    // The CRC starts at the type, so 9 data bytes mean 13 bytes summed.
    const uLong crc = crc32(0, &file[chunk.TypeAt()], uInt(4 + chunk.Length));
    WriteBE32(&file[chunk.CrcAt()], std::uint32_t(crc));
}

}  // namespace pngtest
