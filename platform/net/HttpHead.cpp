/*
 * Parses an answer's head one line at a time, keeping only the latest block. Take counts and
 * strips each line, then treats it as a status line or a field, depending on a flag that starts
 * set and is set again by each empty line. The byte count is never reset, so a reader serves one
 * answer.
 */
#include "platform/net/HttpHead.h"

#include <charconv>
#include <limits>

#include "platform/net/Exceptions.h"
#include "platform/net/HeaderText.h"

namespace platform {

using header_text::SameText;
using header_text::Trim;

std::int64_t HeaderNumber(std::string_view value)
{
    std::int64_t number = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error == std::errc::result_out_of_range) return std::numeric_limits<std::int64_t>::max();
    // The whole text must be digits: "12a" stops early and gives -1, as do "" and "-5".
    if (error != std::errc() || end != value.data() + value.size() || number < 0) return -1;
    return number;
}

THttpHeadReader::THttpHeadReader(std::size_t maxLineLength, std::int64_t maxHeadSize)
    : FMaxLineLength(maxLineLength), FMaxHeadSize(maxHeadSize)
{
}

std::string_view THttpHeadReader::Protocol() const
{
    return std::string_view(FStatusLine).substr(0, FStatusLine.find(' '));
}

const std::string* THttpHeadReader::Field(std::string_view name) const
{
    // The returned pointer refers into FFields, so a later Take may invalidate it.
    for (const THeaderField& f : FFields)
        if (SameText(f.Name, name)) return &f.Value;
    return nullptr;
}

void THttpHeadReader::StatusLineRead(std::string_view line)
{
    FStatusLine = std::string(line);
    FFields.clear();
    const std::size_t space = line.find(' ');
    std::string_view code = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    // "HTTP/1.1 200 OK" leaves "200"; a line without a blank leaves nothing, hence status -1.
    code = code.substr(0, code.find(' '));
    const std::int64_t number = HeaderNumber(code);
    FStatus = number >= 0 && number <= 999 ? std::int32_t(number) : -1;
}

THttpHeadReader::TLine THttpHeadReader::Take(std::string_view line)
{
    // Counted before the line end is stripped: "HTTP/1.1 200 OK" with CR LF adds 17.
    FHeadBytes += std::int64_t(line.size());
    if (FHeadBytes > FMaxHeadSize) throw EIdHeaderTooLarge("Header too large");
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > FMaxLineLength) throw EIdMaxLineLengthExceeded("Maximum line length exceeded");

    if (FExpectStatus) {
        FExpectStatus = false;
        StatusLineRead(line);
        return TLine::lStatus;
    }
    if (line.empty()) {
        // The fields stay readable after the block ends; the next status line clears them.
        FExpectStatus = true;
        return TLine::lBlockEnd;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // A continuation with no field before it is dropped, since back() needs a non-empty
        // vector.
        if (FFields.empty()) return TLine::lField;
        THeaderField& field = FFields.back();
        const std::string_view more = Trim(line);
        if (!field.Value.empty() && !more.empty()) field.Value += ' ';
        field.Value += more;
        field.Folded = true;
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        FFields.push_back({std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1))), false});
    }
    return TLine::lField;
}

}  // namespace platform
