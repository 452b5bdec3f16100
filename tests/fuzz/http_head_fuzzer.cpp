// The fuzz target of the HTTP head reader and the framing and coding
// decisions: the input is an answer's head as the transport hands it over,
// cut into lines after every LF. Each line goes to THttpHeadReader; at the
// end of a final block (status not 1xx) the fields go to DecideFraming, then
// to DecideCoding, as a kept body's do. The limits are
// those of the client scaled down, so that inputs of a few kilobytes reach
// them.
//
// The reader and the decision may refuse an input only with their own
// failures (EIdException and its kind); any other exception, a sanitizer
// report or a broken invariant below aborts:
//   - the head never passes its allowance, a field name holds no colon and
//     starts with no blank, a value has no blank at either end and no LF;
//   - a chunked verdict has a "Transfer-Encoding" field, a length verdict
//     has none and only digits, commas and blanks in its "Content-Length"
//     values, a verdict to read until the close has neither field; the
//     connection is closed after a chunked answer exactly when it has a
//     "Content-Length" too; no framing field has a blank before its colon
//     or a fold in any verdict;
//   - a coding other than identity is taken only when the "Content-Encoding"
//     fields together hold that one item (gzip, x-gzip or deflate), and
//     identity only when they hold no item or "identity" alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/net/BodyFraming.h"
#include "platform/net/ContentCoding.h"
#include "platform/net/Exceptions.h"
#include "platform/net/HeaderText.h"
#include "platform/net/HttpHead.h"

namespace {

using platform::TBodyFraming;
using platform::THeaderField;
using platform::header_text::SameText;
using platform::header_text::Trim;

constexpr std::size_t MaxLineLength = 1024;
constexpr std::int64_t MaxHeadSize = 8192;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "http head fuzz: %s\n", what);
    std::abort();
}

void Check(bool holds, const char* what)
{
    if (!holds) Fail(what);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

void CheckFields(const platform::THttpHeadReader& reader)
{
    Check(reader.HeadBytes() <= MaxHeadSize, "the head passed its allowance");
    Check(reader.Status() >= -1 && reader.Status() <= 999, "a status out of range");
    for (const THeaderField& f : reader.Fields()) {
        Check(f.Name.find(':') == std::string::npos, "a colon in a field name");
        Check(f.Name.empty() || !IsBlank(f.Name.front()), "a field name starting with a blank");
        Check(f.Value.empty() || (!IsBlank(f.Value.front()) && !IsBlank(f.Value.back())), "an untrimmed value");
        Check(f.Value.find('\n') == std::string::npos, "a line feed in a value");
    }
}

void CheckVerdict(const std::vector<THeaderField>& fields, const TBodyFraming& framing)
{
    bool transferEncoding = false;
    bool contentLength = false;
    for (const THeaderField& f : fields) {
        const bool framingName = SameText(Trim(f.Name), "Transfer-Encoding") || SameText(Trim(f.Name), "Content-Length");
        if (framingName) {
            Check(Trim(f.Name).size() == f.Name.size(), "a framing name with a blank before its colon taken");
            Check(!f.Folded, "a folded framing field taken");
        }
        if (SameText(f.Name, "Transfer-Encoding")) transferEncoding = true;
        if (SameText(f.Name, "Content-Length")) {
            contentLength = true;
            for (char c : f.Value)
                Check((c >= '0' && c <= '9') || c == ',' || IsBlank(c), "a Content-Length other than digits taken");
        }
    }
    switch (framing.Kind) {
    case TBodyFraming::TKind::fkChunked:
        Check(transferEncoding, "chunked without Transfer-Encoding");
        Check(framing.CloseAfter == contentLength, "chunked with Content-Length keeps the connection");
        break;
    case TBodyFraming::TKind::fkLength:
        Check(!transferEncoding && contentLength && framing.Length >= 0, "a length verdict without a valid length");
        break;
    case TBodyFraming::TKind::fkUntilClose:
        Check(!transferEncoding && !contentLength, "read until the close despite a framing field");
        break;
    }
}

void CheckCoding(const std::vector<THeaderField>& fields, platform::TContentCoding coding)
{
    std::vector<std::string_view> items;
    for (const THeaderField& f : fields)
        if (SameText(f.Name, "Content-Encoding"))
            platform::header_text::ForEachItem(f.Value, [&](std::string_view item) {
                if (!item.empty()) items.push_back(item);
            });
    if (items.empty()) return;
    Check(items.size() == 1, "a list of codings taken");
    switch (coding) {
    case platform::TContentCoding::ccIdentity:
        Check(SameText(items[0], "identity"), "an unknown coding stored as it came");
        break;
    case platform::TContentCoding::ccGzip:
        Check(SameText(items[0], "gzip") || SameText(items[0], "x-gzip"), "gzip taken for another coding");
        break;
    case platform::TContentCoding::ccDeflate:
        Check(SameText(items[0], "deflate"), "deflate taken for another coding");
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    platform::THttpHeadReader reader(MaxLineLength, MaxHeadSize);
    try {
        std::size_t at = 0;
        while (at < input.size()) {
            const std::size_t end = input.find('\n', at);
            const std::size_t next = end == std::string_view::npos ? input.size() : end + 1;
            const auto line = reader.Take(input.substr(at, next - at));
            at = next;
            CheckFields(reader);
            if (line != platform::THttpHeadReader::TLine::lBlockEnd) continue;
            if (reader.Status() >= 100 && reader.Status() < 200) continue;
            CheckVerdict(reader.Fields(), platform::DecideFraming(reader.Fields()));
            CheckCoding(reader.Fields(), platform::DecideCoding(reader.Fields()));
        }
    } catch (const platform::EIdException&) {
        // A refusal; the reader stops, as the client does.
    }
    return 0;
}
