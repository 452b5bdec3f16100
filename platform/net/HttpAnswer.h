// THttpAnswer: one answer as the transport hands it over, read by the
// client's rules: its head line by line, then its body in pieces of any
// size. It decides what becomes of the answer (a body kept, thrown away or
// absent; a refusal; whether the connection may carry another request),
// writes a kept body to the target and raises the progress events.
//
//   - Every header block goes to THttpHeadReader under the line and head
//     limits; its "Set-cookie" and "Set-cookie2" fields go to the cookie
//     store. 1xx blocks are skipped, 101 fails (nothing asked to switch).
//   - The final block decides: "Location", or a 3xx other than 304, is a
//     redirect; a redirect and every status outside the 2xx is refused and
//     its body thrown away; 204 and 304 have no body.
//   - Where the body ends is DecideFraming's alone (BodyFraming.h). The
//     transport finds the end too; BodyEnded() and CheckBodyEnd() let the
//     client hold it to the same place.
//   - A kept body's content coding is DecideCoding's (ContentCoding.h): a
//     coded body is decoded as it arrives, and what is written to the target
//     is the decoded body. Each body passes the body limit as it arrives,
//     coded and decoded. A memory target gets room for the whole
//     "Content-Length" of an uncoded body at once, else grows by half at a
//     time, never past the limit.
//   - Each body read begins work with the length to expect (the
//     "Content-Length", each chunk's size, 0 until the close) and counts
//     the bytes taken from the connection since that begin, decoded or not.
//
// Every failure is raised from the call that found it, as the exceptions of
// Exceptions.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/BodyFraming.h"
#include "platform/net/ChunkedBody.h"
#include "platform/net/ContentCoding.h"
#include "platform/net/HttpHead.h"
#include "platform/net/UrlParts.h"

namespace platform {

class TIdCookieStore;
class TMemoryStream;
class TStream;

class THttpAnswer {
public:
    enum class TBody { bNone, bKeep, bDiscard };

    struct TLimits {
        std::size_t MaxLineLength;
        std::int64_t MaxHeadSize;  // every head line and trailer line of the answer
        std::int64_t MaxBodySize;
    };
    struct TEvents {
        std::function<void(std::int32_t status)> StatusRead;
        // The store the answer's cookies go to; null: cookies are not taken.
        std::function<TIdCookieStore*()> Cookies;
        std::function<void(std::int64_t expected)> WorkBegin;
        std::function<void(std::int64_t sinceBegin)> Work;
    };

    // url: the request's address, the default domain and path of cookies.
    THttpAnswer(const TLimits& limits, TStream& target, const TUrlParts& url, TEvents events);

    // One status or header line with its line end, a trailer line included.
    void HeaderLine(std::string_view line);
    // Body bytes as they arrive: chunked ones still framed.
    void BodyPiece(const std::uint8_t* data, std::size_t size);

    // True once the framing says the body has ended (or there is none); the
    // transport must then have ended the transfer too.
    bool BodyEnded() const;
    // After the transport ended the transfer without an error: raises
    // EIdInvalidFraming unless that is where the framing ends the body, and
    // EIdContentEncoding when a coded body's data has not ended there.
    void CheckBodyEnd() const;

    bool HeadersDone() const { return FHeadersDone; }
    std::int32_t Status() const { return FStatus; }
    const std::string& StatusLine() const { return FHead.StatusLine(); }
    TBody Body() const { return FBody; }
    bool Refused() const { return FRefused; }        // a redirect or an error status
    bool CloseAfter() const { return FCloseAfter; }  // the connection must not carry another request

private:
    void StatusLineRead();
    void BlockEnded();
    void TakeCookies();
    void BeginWork(std::int64_t count);
    void TakeBody(const std::uint8_t* data, std::size_t size);
    void Keep(const std::uint8_t* data, std::size_t size);
    void MakeRoom(std::int64_t size);

    TLimits FLimits;
    TStream& FTarget;
    TUrlParts FUrl;
    TEvents FEvents;

    THttpHeadReader FHead;
    std::int32_t FStatus = -1;
    bool FHeadersDone = false;
    bool FRefused = false;
    bool FCloseAfter = false;

    TBody FBody = TBody::bNone;
    TBodyFraming FFraming;
    std::optional<TChunkedBodyDecoder> FChunks;  // for a chunked body
    std::optional<TContentDecoder> FDecoder;     // for a coded body that is kept
    std::int64_t FReceived = 0;   // body bytes of this answer, as they came
    std::int64_t FKept = 0;       // bytes written to the target
    std::int64_t FWorkCount = 0;  // since the latest work-begin
    // Where the kept body begins in a memory target, whose room it grows.
    TMemoryStream* FMemory = nullptr;
    std::int64_t FMemoryStart = 0;
};

}  // namespace platform
