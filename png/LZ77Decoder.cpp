#include "png/LZ77Decoder.h"

#include <cstring>

#include "platform/core/Exceptions.h"

namespace png {

namespace {

// The stream each thread lends to one decoder at a time; ended when the
// thread ends.
struct TThreadStream {
    z_stream Stream;
    bool Initialized = false;
    bool Taken = false;
    TThreadStream() { std::memset(&Stream, 0, sizeof(Stream)); }
    ~TThreadStream()
    {
        if (Initialized) inflateEnd(&Stream);
    }
    TThreadStream(const TThreadStream&) = delete;
    TThreadStream& operator=(const TThreadStream&) = delete;
};

thread_local TThreadStream ThreadStream;

// The version and record size let zlib refuse a header/library mismatch.
int InitStream(z_stream& stream) { return inflateInit_(&stream, ZLIB_VERSION, int(sizeof(z_stream))); }

}  // namespace

TLZ77Decoder::TLZ77Decoder(int flushKind, bool resetEachCall) : FFlushKind(flushKind), FResetEachCall(resetEachCall)
{
    std::memset(&FOwnStream, 0, sizeof(FOwnStream));
}

TLZ77Decoder::~TLZ77Decoder()
{
    if (FStarted) Release();
}

void TLZ77Decoder::StartInflate()
{
    if (FStarted) Release();
    FStarted = false;
    FLastResult = Z_OK;
    TThreadStream& shared = ThreadStream;
    if (!shared.Taken) {
        // A stream left by a failed load is as good as a finished one:
        // inflateReset clears everything but the allocations.
        const int result = shared.Initialized ? inflateReset(&shared.Stream) : InitStream(shared.Stream);
        if (result < 0) throw platform::EGraphicCompression(SLZ77Error);
        shared.Initialized = true;
        shared.Taken = true;
        FStream = &shared.Stream;
        FThreadStream = true;
    } else {
        std::memset(&FOwnStream, 0, sizeof(FOwnStream));
        if (InitStream(FOwnStream) < 0) throw platform::EGraphicCompression(SLZ77Error);
        FStream = &FOwnStream;
        FThreadStream = false;
    }
    FStarted = true;
}

void TLZ77Decoder::FinishInflate()
{
    if (!FStarted) return;
    FStarted = false;
    if (Release() < 0) throw platform::EGraphicCompression(SLZ77Error);
}

int TLZ77Decoder::Release()
{
    if (!FThreadStream) return inflateEnd(&FOwnStream);
    ThreadStream.Taken = false;
    FThreadStream = false;
    FStream = &FOwnStream;
    return Z_OK;
}

void TLZ77Decoder::InflateInto(const std::uint8_t*& source, std::uint8_t*& dest, std::uint32_t sourceSize,
                               std::uint32_t destSize)
{
    // zlib's input pointer is not const-qualified but is only read through.
    FStream->next_in = const_cast<Bytef*>(source);
    FStream->avail_in = sourceSize;
    if (FResetEachCall) FLastResult = inflateReset(FStream);
    if (FLastResult != Z_OK) return;

    FStream->next_out = dest;
    FStream->avail_out = destSize;
    FLastResult = inflate(FStream, FFlushKind);
    source = FStream->next_in;
    dest = FStream->next_out;
}

}  // namespace png
