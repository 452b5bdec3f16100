/*
 * Walks a PNG stream chunk by chunk. ReadChunkHead leaves the stream at the first data byte, so
 * exactly one call of ReadChunkData or SkipChunk must follow before the next head; either leaves
 * the stream just past the CRC. The data pointer refers to the local array, the heap block or the
 * stream's own memory, and holds for one chunk only.
 */
#include "png/ChunkReader.h"

#include <cstring>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "png/Crc32.h"
#include "png/Messages.h"

namespace png {

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    // Widened before shifting: a top byte of 128 or more shifted by 24 would not fit a signed int.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

std::uint16_t BigEndian16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

TChunkReader::TChunkReader(platform::TStream& stream)
    : FStream(stream), FMemory(dynamic_cast<platform::TMemoryStream*>(&stream))
{
}

void TChunkReader::ReadChunkHead()
{
    std::uint8_t head[8];
    FStream.ReadBuffer(head, sizeof(head));
    FHead.DataLength = BigEndian32(head);
    std::memcpy(FHead.TypeCode.data(), head + 4, 4);
    // The CRC starts at the type; the length is not covered.
    FRunningCrc = Crc32Update(0, FHead.TypeCode.data(), 4);
}

void TChunkReader::ReadChunkData()
{
    const std::uint32_t length = FHead.DataLength;
    // A length is only a claim: the data and its CRC must be in the stream
    // before the buffer is sized for them.
    if (std::int64_t(length) + 4 > FStream.Remaining()) throw platform::EReadError(platform::SReadError);
    // 64 bytes are still copied to the local array; 65 are used in place.
    const bool inPlace = FMemory && length > LocalSize;
    if (inPlace) {
        FData = FMemory->Memory() + FMemory->Position();
    } else if (length <= LocalSize) {
        FData = FLocal;
    } else {
        if (length > FHeapSize) {
            // Back to the empty local state first, so a failed allocation leaves no pointer to the
            // freed block.
            FData = FLocal;
            FDataSize = 0;
            FHeap.reset();
            FHeapSize = 0;
            FHeap = platform::Allocating([&] { return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[length]); });
            FHeapSize = length;
        }
        FData = FHeap.get();
    }
    FDataSize = length;
    if (inPlace)
        FStream.Seek(length, platform::TSeekOrigin::soCurrent);
    else
        FStream.ReadBuffer(FData, length);
    std::uint8_t stored[4];
    FStream.ReadBuffer(stored, sizeof(stored));
    FRunningCrc = Crc32Update(FRunningCrc, FData, length);
    if (FRunningCrc != BigEndian32(stored)) throw platform::EInvalidGraphic(SCRCError, {"PNG"});
}

// Added in 64 bits, since a length near 2^32 would wrap.
void TChunkReader::SkipChunk() { FStream.Seek(std::int64_t(FHead.DataLength) + 4, platform::TSeekOrigin::soCurrent); }

bool TChunkReader::ChunkTypeIs(std::uint32_t type) const
{
    // Clears bit 5 per byte: 'i' 0x69 becomes 'I' 0x49.
    constexpr std::uint32_t IgnoreBit5 = 0xDFDFDFDF;
    return (BigEndian32(FHead.TypeCode.data()) & IgnoreBit5) == (type & IgnoreBit5);
}

void TChunkReader::ReleaseData()
{
    FHeap.reset();
    FHeapSize = 0;
    FData = FLocal;
    FDataSize = 0;
}

}  // namespace png
