// DecideFraming: where the body of an answer ends, decided once from its
// header fields, by a rule the transport cannot read another way.
//
//   - Every "Transfer-Encoding" field together forms one list of codings
//     (blanks around each trimmed, empty items skipped). The only list taken
//     is the single coding "chunked" (in any case): a chunked body. Any other
//     coding, "chunked" twice, or "chunked" beside another coding leaves the
//     body undecodable, since the request never offers a coding.
//   - Otherwise "Content-Length": decimal digits only; several values, in one
//     field or several, must all be equal.
//   - Otherwise the body runs until the server closes the connection.
//
// A chunked answer that also carries a valid "Content-Length" is read as
// chunked, but its connection must carry nothing more: such a message may be
// an attempt to make two parties read it two ways (response splitting).
//
// "Transfer-Encoding" or "Content-Length" written with a blank before the
// colon, or folded onto continuation lines, would be read by one parser and
// ignored by another; such a head fails, and so does any invalid list above.
// Every failure is EIdInvalidFraming.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/net/HttpHead.h"

namespace platform {

struct TBodyFraming {
    enum class TKind { fkChunked, fkLength, fkUntilClose };
    TKind Kind = TKind::fkUntilClose;
    std::int64_t Length = -1;  // fkLength only
    bool CloseAfter = false;   // the connection must not carry another answer
};

TBodyFraming DecideFraming(const std::vector<THeaderField>& fields);

}  // namespace platform
