/*
 * Walks the header fields once, gathering what Transfer-Encoding and Content-Length say, and turns
 * the totals into one TBodyFraming. How a framing field is written is checked before its value is
 * used, so a doubtful spelling fails whichever header would have decided. Bad or conflicting
 * lengths fail during the walk; codings are only counted there and judged after it, since one list
 * may span several fields.
 */
#include "platform/net/BodyFraming.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/net/Exceptions.h"
#include "platform/net/HeaderText.h"

namespace platform {

namespace {

using header_text::ForEachItem;
using header_text::SameText;
using header_text::Trim;

constexpr std::string_view TransferEncoding = "Transfer-Encoding";
constexpr std::string_view ContentLengthName = "Content-Length";

bool AllDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A framing field whose name or value another parser would read otherwise.
void CheckWritten(const THeaderField& field, std::string_view name)
{
    if (!SameText(Trim(field.Name), name)) return;
    // The trimmed name has matched, so a different length can only come from what Trim removed.
    if (field.Name.size() != name.size())
        throw EIdInvalidFraming("Blank between a header name and its colon: " + std::string(name));
    if (field.Folded) throw EIdInvalidFraming("Folded header: " + std::string(name));
}

}  // namespace

TBodyFraming DecideFraming(const std::vector<THeaderField>& fields)
{
    bool transferEncoding = false;
    int chunked = 0;
    int otherCodings = 0;
    std::int64_t length = -1;
    for (const THeaderField& field : fields) {
        CheckWritten(field, TransferEncoding);
        CheckWritten(field, ContentLengthName);
        if (SameText(field.Name, TransferEncoding)) {
            transferEncoding = true;
            ForEachItem(field.Value, [&](std::string_view coding) {
                if (coding.empty()) return;
                if (SameText(coding, "chunked"))
                    ++chunked;
                else
                    ++otherCodings;
            });
        } else if (SameText(field.Name, ContentLengthName)) {
            ForEachItem(field.Value, [&](std::string_view item) {
                if (!AllDigits(item)) throw EIdInvalidFraming("Invalid Content-Length: " + field.Value);
                const std::int64_t n = HeaderNumber(item);
                // Here -1 means no length yet: "5, 5" keeps 5, while "5, 6" fails at the second
                // item.
                if (length >= 0 && n != length) throw EIdInvalidFraming("Conflicting Content-Length values");
                length = n;
            });
        }
    }

    TBodyFraming framing;
    if (transferEncoding) {
        // A Transfer-Encoding with no coding in it fails here too, as chunked is still 0; it does
        // not fall back to Content-Length.
        if (chunked != 1 || otherCodings != 0) throw EIdInvalidFraming("Transfer-Encoding other than chunked alone");
        framing.Kind = TBodyFraming::TKind::fkChunked;
        framing.CloseAfter = length >= 0;
    } else if (length >= 0) {
        framing.Kind = TBodyFraming::TKind::fkLength;
        framing.Length = length;
    }
    return framing;
}

}  // namespace platform
