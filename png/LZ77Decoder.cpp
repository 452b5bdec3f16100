/*
 * Runs one zlib stream, with FStarted telling whether zlib holds state to free and FLastResult
 * carrying each call's outcome into the next.
 */
#include "png/LZ77Decoder.h"

#include <cstring>

#include "platform/core/Exceptions.h"

namespace png {

TLZ77Decoder::TLZ77Decoder(int flushKind, bool resetEachCall) : FFlushKind(flushKind), FResetEachCall(resetEachCall)
{
    // Null zalloc, zfree and opaque make inflateInit_ use zlib's default allocators.
    std::memset(&FStream, 0, sizeof(FStream));
}

TLZ77Decoder::~TLZ77Decoder()
{
    if (FStarted) inflateEnd(&FStream);
}

void TLZ77Decoder::StartInflate()
{
    // The version and record size let zlib refuse a header/library mismatch.
    if (inflateInit_(&FStream, ZLIB_VERSION, int(sizeof(z_stream))) < 0)
        throw platform::EGraphicCompression(SLZ77Error);
    FStarted = true;
}

void TLZ77Decoder::FinishInflate()
{
    if (!FStarted) return;
    // Cleared before the throw below, so the destructor cannot end the stream a second time.
    FStarted = false;
    if (inflateEnd(&FStream) < 0) throw platform::EGraphicCompression(SLZ77Error);
}

void TLZ77Decoder::InflateInto(const std::uint8_t*& source, std::uint8_t*& dest, std::uint32_t sourceSize,
                               std::uint32_t destSize)
{
    // zlib's input pointer is not const-qualified but is only read through.
    FStream.next_in = const_cast<Bytef*>(source);
    FStream.avail_in = sourceSize;
    if (FResetEachCall) FLastResult = inflateReset(&FStream);
    // Without a reset this is the previous call's result, so after Z_STREAM_END source, dest and
    // avail_out stay as they were.
    if (FLastResult != Z_OK) return;

    FStream.next_out = dest;
    FStream.avail_out = destSize;
    FLastResult = inflate(&FStream, FFlushKind);
    source = FStream.next_in;
    dest = FStream.next_out;
}

}  // namespace png
