// Walks the chunks of a PNG file's bytes, for the tests, the fuzz target and
// the benchmark that take files apart or mend them: where each chunk stands,
// its type, and its CRC put right. It judges nothing and trusts no length:
// the walk ends at the first chunk that does not lie whole within the bytes,
// so a cut or mutated file yields the chunks before the damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pngtest {

// One chunk's place in the file.
struct TChunkSpan {
    std::size_t Head = 0;     // offset of the length field
    std::uint32_t Length = 0;  // of the data
    std::size_t TypeAt() const { return Head + 4; }
    std::size_t DataAt() const { return Head + 8; }
    std::size_t CrcAt() const { return Head + 8 + Length; }
    std::size_t End() const { return Head + 12 + std::size_t(Length); }
};

// The chunks behind the eight signature bytes (which are not looked at), in
// file order.
std::vector<TChunkSpan> WalkChunks(std::span<const std::uint8_t> file);

// The four type bytes as they stand.
std::string ChunkTypeOf(std::span<const std::uint8_t> file, const TChunkSpan& chunk);

// Stores the CRC-32 of the chunk's type and data (zlib's, not the reader's)
// in its CRC field.
void MendChunkCrc(std::span<std::uint8_t> file, const TChunkSpan& chunk);

std::uint32_t ReadBE32(const std::uint8_t* p);
void WriteBE32(std::uint8_t* p, std::uint32_t v);

}  // namespace pngtest
