// TLZ77Decoder: a thin inflate wrapper over zlib for the image data of a
// picture. The stream is expected with its zlib header and Adler-32 trailer
// and the default 15-bit window.
//
// Results stay in LastResult(); only starting and finishing raise
// (EGraphicCompression, "LZ77 decompression error."), the caller judges the
// results of InflateInto.
#pragma once

#include <cstdint>

#include <zlib.h>

namespace png {

inline constexpr const char* SLZ77Error = "LZ77 decompression error.";

class TLZ77Decoder {
public:
    // flushKind is the flush argument of every inflate call; resetEachCall
    // makes each InflateInto start a fresh stream (inflateReset first).
    TLZ77Decoder(int flushKind, bool resetEachCall);
    // Ends a stream that was started and not finished, reporting nothing, so
    // a failed load releases zlib's state too.
    ~TLZ77Decoder();
    TLZ77Decoder(const TLZ77Decoder&) = delete;
    TLZ77Decoder& operator=(const TLZ77Decoder&) = delete;

    void StartInflate();
    void FinishInflate();

    // One inflate call from sourceSize bytes at source into destSize bytes at
    // dest; source and dest come back advanced past what was consumed and
    // produced. Once LastResult() is not Z_OK (the stream ended or failed),
    // nothing more is inflated: only the input count is taken over.
    void InflateInto(const std::uint8_t*& source, std::uint8_t*& dest, std::uint32_t sourceSize,
                     std::uint32_t destSize);

    int LastResult() const { return FLastResult; }
    // Available input and output counts as the last call left them.
    std::uint32_t InputLeft() const { return FStream.avail_in; }
    std::uint32_t OutputLeft() const { return FStream.avail_out; }

private:
    z_stream FStream;
    int FLastResult = Z_OK;
    int FFlushKind;
    bool FResetEachCall;
    bool FStarted = false;
};

}  // namespace png
