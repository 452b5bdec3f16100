// The date of a cookie's Expires attribute, read by the cookie standard's own
// algorithm (RFC 6265, 5.1.1) rather than by a general date parser: servers
// send every date format there is, and the algorithm says exactly which of
// them a user agent takes and which it ignores.
//
// The text is cut into tokens at the delimiters (tab, space, most
// punctuation; digits, letters, ':' and bytes 0x00-0x08, 0x0A-0x1F and
// 0x7F-0xFF stay in tokens). Token by token, the first token that is a time
// ("h:m:s", one or two digits each) gives the time, the first of one or two
// digits the day of the month, the first beginning with a month's name the
// month, the first of two to four digits the year; a token counts for the
// first of these it matches, and anything may follow the digits or the name
// as long as a digit does not follow the digits. A year of 70-99 means
// 19xx, one of 0-69 means 20xx. The date fails when any of the four is
// missing, the day is not one of its month, the year is before 1601, or the
// time is past 23:59:59.
#pragma once

#include <ctime>
#include <optional>
#include <string_view>

namespace platform {

// The moment (UTC, seconds since 1970) a cookie-date names, or nothing when
// the text is no cookie-date; the caller then ignores the attribute.
std::optional<std::time_t> ParseCookieDate(std::string_view text);

}  // namespace platform
