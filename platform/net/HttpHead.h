// THttpHeadReader: the status and header lines of one answer, taken line by
// line as the transport hands them over (each with its line end), interim
// 1xx blocks and the final block alike.
//
// Every line, line ends included, counts against one allowance for the whole
// answer; a line longer than the line limit fails. A header line is a name,
// a colon and a value: the name is kept exactly as written, so one with a
// blank before its colon matches no header name; the value is trimmed of
// blanks. A line that begins with a blank continues the previous header's
// value, joined to it by one space, and marks that header as folded. A line
// without a colon is ignored. The empty line ends a block; the next line is
// the status line of another block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct THeaderField {
    std::string Name;  // as written before the colon
    std::string Value;
    bool Folded = false;  // continuation lines were joined to the value
};

class THttpHeadReader {
public:
    enum class TLine { lStatus, lField, lBlockEnd };

    THttpHeadReader(std::size_t maxLineLength, std::int64_t maxHeadSize);

    // Raises EIdHeaderTooLarge once the lines so far pass the allowance and
    // EIdMaxLineLengthExceeded for a long line.
    TLine Take(std::string_view line);

    // The latest block: its status line as written, the word before the
    // first blank ("HTTP/1.1"), the code after it (-1 when it is no number
    // from 0 to 999) and its header fields in the order they came.
    const std::string& StatusLine() const { return FStatusLine; }
    std::string_view Protocol() const;
    std::int32_t Status() const { return FStatus; }
    const std::vector<THeaderField>& Fields() const { return FFields; }
    // The value of the first field of that name (compared without case).
    const std::string* Field(std::string_view name) const;

    // Bytes of every line taken so far, line ends included.
    std::int64_t HeadBytes() const { return FHeadBytes; }

private:
    void StatusLineRead(std::string_view line);

    std::size_t FMaxLineLength;
    std::int64_t FMaxHeadSize;
    std::int64_t FHeadBytes = 0;
    bool FExpectStatus = true;
    std::string FStatusLine;
    std::int32_t FStatus = -1;
    std::vector<THeaderField> FFields;
};

// A header value as a non-negative decimal number: -1 when it is not one,
// the largest int64 when it is too large for one.
std::int64_t HeaderNumber(std::string_view value);

}  // namespace platform
