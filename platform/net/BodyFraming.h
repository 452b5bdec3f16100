// DecideFraming: where the body of an answer ends, decided once from its
// header fields, by a rule the transport cannot read another way.
//
//   - Every "Transfer-Encoding" field together forms one list of codings
//     (RFC 9110 §5.3; blanks around each trimmed, empty items skipped). The
//     only list taken is the single coding "chunked" (in any case): a
//     chunked body. Any other coding, "chunked" twice, or "chunked" beside
//     another coding leaves the body undecodable, since the request never
//     offers a coding (RFC 9112 §6.1).
//   - Otherwise "Content-Length": decimal digits only; several values, in one
//     field or several, must all be equal (RFC 9110 §8.6); any other value
//     fails (RFC 9112 §6.3, rule 5).
//   - Otherwise the body runs until the server closes the connection
//     (RFC 9112 §6.3, rule 8).
//
// A chunked answer that also carries a valid "Content-Length" is read as
// chunked, but its connection must carry nothing more: such a message may be
// an attempt to make two parties read it two ways (response splitting; RFC
// 9112 §6.3, rule 3).
//
// "Transfer-Encoding" or "Content-Length" written with a blank before the
// colon (RFC 9112 §5.1), or folded onto continuation lines (RFC 9112 §5.2),
// would be read by one parser and ignored by another; such a head fails, and
// so does any invalid list above. Every failure is EIdInvalidFraming.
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
