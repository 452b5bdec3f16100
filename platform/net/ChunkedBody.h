// TChunkedBodyDecoder: follows the framing of a chunked body as its raw bytes
// arrive in pieces of any size, and hands on the chunk data, telling where
// each chunk begins.
//
// The transport follows the same framing; the client checks that this
// decoder finished where the transport ended the body, so the two must agree
// on well-formed bodies, and the decoder stays bounded on anything else. A
// chunk's size line is hexadecimal digits, then blanks and an extension
// behind ";" (ignored) or nothing, and anything else there fails (leading
// zeros do not count towards the size); lines are limited in length; a chunk larger than the body limit is
// refused before any of its data is taken; the trailer lines after the last
// chunk, with the empty line that ends them, are limited in total.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class TChunkedBodyDecoder {
public:
    using TBeginEvent = std::function<void(std::int64_t chunkSize)>;
    using TDataEvent = std::function<void(const std::uint8_t* data, std::size_t size)>;

    TChunkedBodyDecoder(std::int64_t maxChunkSize, std::size_t maxLineLength, std::int64_t maxTrailerSize);

    // Raises EIdInvalidFraming for a malformed size line, EIdBodyTooLarge for
    // a chunk above the limit, EIdMaxLineLengthExceeded for a long line,
    // EIdHeaderTooLarge for a trailer above its limit. Bytes after the body's
    // end are left; returns how many bytes belonged to the body.
    std::size_t Feed(const std::uint8_t* data, std::size_t size, const TBeginEvent& onBegin, const TDataEvent& onData);

    bool Finished() const { return FState == TState::sDone; }

private:
    enum class TState { sSizeLine, sData, sDataEnd, sTrailer, sDone };

    // Adds one byte to the current line; true when the line is complete.
    bool TakeLineByte(std::uint8_t byte);
    void SizeLineRead(const TBeginEvent& onBegin);

    std::int64_t FMaxChunkSize;
    std::size_t FMaxLineLength;
    std::int64_t FTrailerLeft;
    TState FState = TState::sSizeLine;
    std::string FLine;
    std::int64_t FRemaining = 0;
};

}  // namespace platform
