#include "platform/net/ChunkedBody.h"

#include <algorithm>

#include "platform/net/Exceptions.h"

namespace platform {

TChunkedBodyDecoder::TChunkedBodyDecoder(std::int64_t maxChunkSize, std::size_t maxLineLength,
                                         std::int64_t maxTrailerSize)
    : FMaxChunkSize(maxChunkSize), FMaxLineLength(maxLineLength), FTrailerLeft(maxTrailerSize)
{
}

bool TChunkedBodyDecoder::TakeLineByte(std::uint8_t byte)
{
    if (byte == '\n') {
        if (!FLine.empty() && FLine.back() == '\r') FLine.pop_back();
        return true;
    }
    if (FLine.size() >= FMaxLineLength) throw EIdMaxLineLengthExceeded("Maximum line length exceeded");
    FLine.push_back(char(byte));
    return false;
}

void TChunkedBodyDecoder::SizeLineRead(const TBeginEvent& onBegin)
{
    std::int64_t size = 0;
    std::size_t digits = 0;
    for (; digits < FLine.size(); ++digits) {
        const char c = FLine[digits];
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            break;
        // Leading zeros keep the size at 0, so only significant digits can
        // bring it near overflow, and by then it is far above any limit.
        if (size > (std::int64_t(1) << 56)) throw EIdBodyTooLarge("Chunk size too large");
        size = size * 16 + value;
    }
    // After the digits only blanks, then an extension behind ";" or nothing:
    // "0x5" or "5g" is no size, and reading the digits it starts with would
    // end the body early or cut a chunk where the server did not.
    std::size_t rest = digits;
    while (rest < FLine.size() && (FLine[rest] == ' ' || FLine[rest] == '\t')) ++rest;
    if (digits == 0 || (rest < FLine.size() && FLine[rest] != ';'))
        throw EIdInvalidFraming("Malformed chunk size line");
    FLine.clear();
    if (size == 0) {
        FState = TState::sTrailer;
        return;
    }
    if (size > FMaxChunkSize) throw EIdBodyTooLarge("Chunk size too large");
    FRemaining = size;
    FState = TState::sData;
    onBegin(size);
}

std::size_t TChunkedBodyDecoder::Feed(const std::uint8_t* data, std::size_t size, const TBeginEvent& onBegin,
                                      const TDataEvent& onData)
{
    std::size_t at = 0;
    while (at < size && FState != TState::sDone) {
        switch (FState) {
        case TState::sSizeLine:
            if (TakeLineByte(data[at++])) SizeLineRead(onBegin);
            break;
        case TState::sData: {
            const std::size_t take = std::size_t(std::min<std::int64_t>(FRemaining, std::int64_t(size - at)));
            onData(data + at, take);
            at += take;
            FRemaining -= std::int64_t(take);
            if (FRemaining == 0) FState = TState::sDataEnd;
            break;
        }
        case TState::sDataEnd:
            if (TakeLineByte(data[at++])) {
                FLine.clear();
                FState = TState::sSizeLine;
            }
            break;
        case TState::sTrailer:
            if (--FTrailerLeft < 0) throw EIdHeaderTooLarge("Trailer too large");
            if (TakeLineByte(data[at++])) {
                if (FLine.empty()) FState = TState::sDone;
                FLine.clear();
            }
            break;
        case TState::sDone:
            break;
        }
    }
    return at;
}

}  // namespace platform
