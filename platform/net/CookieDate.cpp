#include "platform/net/CookieDate.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <vector>

namespace platform {

namespace {

static_assert(sizeof(std::time_t) >= 8, "cookie dates reach the year 9999");

struct TDateParts {
    bool FoundTime = false;
    bool FoundDayOfMonth = false;
    bool FoundMonth = false;
    bool FoundYear = false;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int DayOfMonth = 0;
    int Month = 0;  // 1 for January
    int Year = 0;
};

// delimiter = %x09 / %x20-2F / %x3B-40 / %x5B-60 / %x7B-7E
bool IsDelimiter(unsigned char c)
{
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Step 1: the date-token-list, the runs of non-delimiters.
std::vector<std::string_view> DateTokens(std::string_view text)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

// Reads a run of minDigits to maxDigits digits at token[at] into value and
// moves at past it. The run must not be followed by a further digit: that is
// what "n*mDIGIT [ non-digit *OCTET ]" leaves.
bool ReadDigits(std::string_view token, std::size_t& at, std::size_t minDigits, std::size_t maxDigits, int& value)
{
    std::size_t end = at;
    while (end < token.size() && IsDigit(token[end])) ++end;
    const std::size_t count = end - at;
    if (count < minDigits || count > maxDigits) return false;
    value = 0;
    for (; at < end; ++at) value = value * 10 + (token[at] - '0');
    return true;
}

// time = hms-time [ non-digit *OCTET ]; hms-time = time-field ":" time-field ":" time-field
bool MatchTime(std::string_view token, TDateParts& parts)
{
    std::size_t at = 0;
    int hour = 0, minute = 0, second = 0;
    if (!ReadDigits(token, at, 1, 2, hour) || at >= token.size() || token[at++] != ':') return false;
    if (!ReadDigits(token, at, 1, 2, minute) || at >= token.size() || token[at++] != ':') return false;
    if (!ReadDigits(token, at, 1, 2, second)) return false;
    parts.Hour = hour;
    parts.Minute = minute;
    parts.Second = second;
    return true;
}

// day-of-month = 1*2DIGIT [ non-digit *OCTET ]
bool MatchDayOfMonth(std::string_view token, TDateParts& parts)
{
    std::size_t at = 0;
    return ReadDigits(token, at, 1, 2, parts.DayOfMonth);
}

// month = ( "jan" / "feb" / ... / "dec" ) *OCTET, without regard to case
bool MatchMonth(std::string_view token, TDateParts& parts)
{
    static constexpr std::array<std::string_view, 12> names = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3) return false;
    char lower[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = token[i];
        lower[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    for (std::size_t m = 0; m < names.size(); ++m)
        if (std::string_view(lower, 3) == names[m]) {
            parts.Month = int(m) + 1;
            return true;
        }
    return false;
}

// year = 2*4DIGIT [ non-digit *OCTET ]
bool MatchYear(std::string_view token, TDateParts& parts)
{
    std::size_t at = 0;
    return ReadDigits(token, at, 2, 4, parts.Year);
}

// Step 2: each token fills the first part still missing that it matches.
TDateParts FindDateParts(const std::vector<std::string_view>& tokens)
{
    TDateParts parts;
    for (std::string_view token : tokens) {
        if (!parts.FoundTime && MatchTime(token, parts))
            parts.FoundTime = true;
        else if (!parts.FoundDayOfMonth && MatchDayOfMonth(token, parts))
            parts.FoundDayOfMonth = true;
        else if (!parts.FoundMonth && MatchMonth(token, parts))
            parts.FoundMonth = true;
        else if (!parts.FoundYear && MatchYear(token, parts))
            parts.FoundYear = true;
    }
    return parts;
}

// Steps 3 and 4: two-digit years.
int FullYear(int year)
{
    if (year >= 70 && year <= 99) return year + 1900;
    if (year >= 0 && year <= 69) return year + 2000;
    return year;
}

}  // namespace

std::optional<std::time_t> ParseCookieDate(std::string_view text)
{
    TDateParts parts = FindDateParts(DateTokens(text));
    parts.Year = FullYear(parts.Year);

    // Step 5: every part present and in range.
    if (!parts.FoundTime || !parts.FoundDayOfMonth || !parts.FoundMonth || !parts.FoundYear) return std::nullopt;
    if (parts.DayOfMonth < 1 || parts.DayOfMonth > 31 || parts.Year < 1601 || parts.Hour > 23 ||
        parts.Minute > 59 || parts.Second > 59)
        return std::nullopt;

    // Step 6: the date must exist (no 31 April, no 29 February of 2023).
    const std::chrono::year_month_day date{std::chrono::year{parts.Year},
                                           std::chrono::month{unsigned(parts.Month)},
                                           std::chrono::day{unsigned(parts.DayOfMonth)}};
    if (!date.ok()) return std::nullopt;
    const std::time_t days = std::chrono::sys_days(date).time_since_epoch().count();
    return days * 86400 + parts.Hour * 3600 + parts.Minute * 60 + parts.Second;
}

}  // namespace platform
