// TChunkedBodyDecoder: follows the framing of a chunked body as its raw bytes
// arrive in pieces of any size, and hands on the chunk data, telling where
// each chunk begins.
//
// The transport has already checked the framing; this decoder only has to
// agree with it on well-formed bodies and stay bounded on anything else. A
// chunk's size line is read as the hexadecimal digits it starts with (any
// extension after them is ignored); lines are limited in length; a chunk
// larger than the body limit is refused before any of its data is taken.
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

    TChunkedBodyDecoder(std::int64_t maxChunkSize, std::size_t maxLineLength);

    // Raises EIdException for a malformed size line, EIdBodyTooLarge for a
    // chunk above the limit. Bytes after the body's end are ignored.
    void Feed(const std::uint8_t* data, std::size_t size, const TBeginEvent& onBegin, const TDataEvent& onData);

    bool Finished() const { return FState == TState::sDone; }

private:
    enum class TState { sSizeLine, sData, sDataEnd, sTrailer, sDone };

    // Adds one byte to the current line; true when the line is complete.
    bool TakeLineByte(std::uint8_t byte);
    void SizeLineRead(const TBeginEvent& onBegin);

    std::int64_t FMaxChunkSize;
    std::size_t FMaxLineLength;
    TState FState = TState::sSizeLine;
    std::string FLine;
    std::int64_t FRemaining = 0;
};

}  // namespace platform
