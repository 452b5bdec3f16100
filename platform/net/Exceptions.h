// Failures of the HTTP client. The transport's own failures (name lookup,
// connection, a malformed answer) are EIdException with the transport's
// message; the classes below name the failures the client finds itself.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/core/Exceptions.h"

namespace platform {

PLATFORM_DECLARE_EXCEPTION(EIdException, Exception);
// No data for longer than the read limit.
PLATFORM_DECLARE_EXCEPTION(EIdReadTimeout, EIdException);
// A status, header or chunk line longer than the line limit.
PLATFORM_DECLARE_EXCEPTION(EIdMaxLineLengthExceeded, EIdException);
// The header blocks and trailer of one answer together above their limit.
PLATFORM_DECLARE_EXCEPTION(EIdHeaderTooLarge, EIdException);
// A body, or a chunk, above the body limit.
PLATFORM_DECLARE_EXCEPTION(EIdBodyTooLarge, EIdException);
// The answer's framing cannot be trusted: a malformed or conflicting
// Content-Length, a Transfer-Encoding other than chunked alone, either
// header written with a blank before its colon or folded, a malformed chunk
// size line, a body the transport ended elsewhere than its framing says.
PLATFORM_DECLARE_EXCEPTION(EIdInvalidFraming, EIdException);
// A kept body whose content coding cannot be undone: a coding other than
// gzip, x-gzip or deflate, several codings, or coded data that is corrupt,
// runs past its end or ends early.
PLATFORM_DECLARE_EXCEPTION(EIdContentEncoding, EIdException);
// The Get was abandoned by Cancel().
PLATFORM_DECLARE_EXCEPTION(EIdOperationAborted, EIdException);

// An answer that is no success: a redirect or an error status.
class EIdHTTPProtocolException : public EIdException {
public:
    EIdHTTPProtocolException(std::int32_t errorCode, std::string message)
        : EIdException(std::move(message)), FErrorCode(errorCode) {}
    const char* ClassName() const noexcept override { return "EIdHTTPProtocolException"; }
    std::int32_t ErrorCode() const noexcept { return FErrorCode; }

private:
    std::int32_t FErrorCode;
};

}  // namespace platform
