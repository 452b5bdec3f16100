// TChunkReader: the one place where the chunks of a PNG stream are read.
//
// A chunk is a big-endian 32-bit data length, four type bytes, the data and a
// big-endian CRC-32 of type and data. The reader reads a head, then either
// the data (verified against the stored CRC) or nothing (SkipChunk seeks past
// data and CRC unread). The running CRC is updated here and nowhere else.
//
// Errors: EReadError ("Stream read error") when the stream ends inside a head,
// or when a chunk claims more data than the stream still holds (checked before
// the buffer is sized for it); EInvalidGraphic ("Cannot load image. CRC error
// found in PNG file.") when the stored CRC differs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace platform {
class TStream;
class TMemoryStream;
}

namespace png {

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

inline constexpr std::uint32_t IHDR = ChunkType("IHDR");
inline constexpr std::uint32_t IDAT = ChunkType("IDAT");
inline constexpr std::uint32_t IEND = ChunkType("IEND");
inline constexpr std::uint32_t PLTE = ChunkType("PLTE");
inline constexpr std::uint32_t gAMA = ChunkType("gAMA");
inline constexpr std::uint32_t bKGD = ChunkType("bKGD");
inline constexpr std::uint32_t tRNS = ChunkType("tRNS");

std::uint32_t BigEndian32(const std::uint8_t* p);
std::uint16_t BigEndian16(const std::uint8_t* p);

class TChunkReader {
public:
    // Reads from the stream's position on; the stream is the caller's and
    // must outlive the reader.
    explicit TChunkReader(platform::TStream& stream);
    TChunkReader(const TChunkReader&) = delete;
    TChunkReader& operator=(const TChunkReader&) = delete;

    // Reads the next chunk head; the running CRC then covers its type.
    void ReadChunkHead();
    // Reads the current chunk's data into the buffer and verifies the CRC.
    void ReadChunkData();
    // Moves past the current chunk's data and CRC without reading them.
    void SkipChunk();
    // Compares the current type with type ignoring bit 5 of every byte, so
    // the comparison is case-blind ("idat" counts as IDAT).
    bool ChunkTypeIs(std::uint32_t type) const;
    // Bit 5 of the first type byte is clear: a reader that does not know the
    // chunk cannot go on.
    bool IsCritical() const { return !(FHead.TypeCode[0] & 0x20); }

    const TChunkHead& Head() const { return FHead; }
    // The data of the chunk read last (empty after ReleaseData).
    const std::uint8_t* Data() const { return FData; }
    std::size_t DataSize() const { return FDataSize; }
    std::uint32_t RunningCrc() const { return FRunningCrc; }
    void ReleaseData();

private:
    platform::TStream& FStream;
    // Set when the stream is a memory stream: larger data is then taken
    // where it lies instead of being copied (nothing writes to the stream
    // while a picture loads from it).
    platform::TMemoryStream* FMemory = nullptr;
    TChunkHead FHead{};
    // The header, gamma, background and transparency chunks fit in place;
    // larger data goes to a heap block that only grows, made without
    // clearing or copying since every read overwrites it whole.
    static constexpr std::size_t LocalSize = 64;
    std::uint8_t FLocal[LocalSize];
    std::unique_ptr<std::uint8_t[]> FHeap;
    std::size_t FHeapSize = 0;
    std::uint8_t* FData = FLocal;
    std::size_t FDataSize = 0;
    std::uint32_t FRunningCrc = 0;
};

}  // namespace png
