// TLZ77Decoder: a thin inflate wrapper over zlib for the image data of a
// picture. The stream is expected with its zlib header and Adler-32 trailer
// and the default 15-bit window.
//
// Results stay in LastResult(); only starting and finishing raise
// (EGraphicCompression, "LZ77 decompression error."), the caller judges the
// results of InflateInto.
//
// Each thread keeps one zlib stream from load to load: a decoder that starts
// while no other decoder of its thread holds it takes it over with
// inflateReset, which keeps zlib's state block and its 32 KB window instead
// of allocating and freeing both for every picture. A decoder started while
// that stream is taken (a load from inside another load's progress notice)
// makes and ends a stream of its own.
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
    // A stream that was started and not finished goes back to its thread (or
    // is ended), reporting nothing, so a failed load leaves it free for the
    // next one.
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
    std::uint32_t InputLeft() const { return FStream->avail_in; }
    std::uint32_t OutputLeft() const { return FStream->avail_out; }

private:
    // Gives the thread's stream back, or ends this decoder's own one.
    int Release();

    z_stream FOwnStream;
    // The stream in use: FOwnStream or the thread's.
    z_stream* FStream = &FOwnStream;
    bool FThreadStream = false;
    int FLastResult = Z_OK;
    int FFlushKind;
    bool FResetEachCall;
    bool FStarted = false;
};

}  // namespace png
