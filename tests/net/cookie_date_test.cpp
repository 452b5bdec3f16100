// Expires dates through the cookie date algorithm: the formats servers send,
// the two-digit years, and the texts it must refuse (so that the attribute
// is ignored and the cookie lasts for the run).
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/CookieDate.h"

namespace {

TEST(CookieDate, ReadsTheDatesTheAlgorithmAccepts)
{
    struct TCase {
        std::string Text;
        std::optional<std::time_t> Expected;
    };
    const std::time_t nov1994 = 784111777;  // 1994-11-06 08:49:37 UTC
    const std::vector<TCase> cases = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", nov1994},
        {"Sunday, 06-Nov-94 08:49:37 GMT", nov1994},
        {"Sun Nov  6 08:49:37 1994", nov1994},
        {"1994/NOV/06 08:49:37", nov1994},
        {"\"Sun, 06 Nov 1994 08:49:37 GMT\"", nov1994},
        // Anything may follow a part's digits or month name, but no digit.
        {"06 Novemberish 1994xyz 08:49:37am", nov1994},
        {"6 nov 1994 1:2:3", 784083723},
        // Two-digit years: 70-99 are 19xx, 0-69 are 20xx; three digits stay.
        {"Thu, 01-Jan-70 00:00:01 GMT", 1},
        {"01 Jan 69 00:00:00", 3124224000},
        {"1 jan 00 0:0:0", 946684800},
        {"01 Jan 100 00:00:00", std::nullopt},
        // A token fills the first part still missing that it matches.
        {"Jan 2020 01 00:00:00", 1577836800},
        {"01 02 Jan 00:00:00", 1009843200},
        // The ends of the range.
        {"01 Jan 1601 00:00:00", -11644473600},
        {"01 Jan 1600 00:00:00", std::nullopt},
        {"31 Dec 9999 23:59:59", 253402300799},
        {"29 Feb 2024 12:00:00", 1709208000},
        {"29 Feb 2023 12:00:00", std::nullopt},
        {"31 Apr 2020 00:00:00", std::nullopt},
        {"32 Jan 2020 00:00:00", std::nullopt},
        {"00 Jan 2020 00:00:00", std::nullopt},
        {"01 Jan 2020 24:00:00", std::nullopt},
        {"01 Jan 2020 23:60:00", std::nullopt},
        {"01 Jan 2020 23:59:60", std::nullopt},
        // A part missing, or no part at all.
        {"Mon, 01-Jan-2011 00: 00:00 GMT", std::nullopt},
        {"01 Jan 2020", std::nullopt},
        {"01 Jan 00:00:00", std::nullopt},
        {"Jan 2020 00:00:00", std::nullopt},
        {"01 2020 00:00:00", std::nullopt},
        {"06 Nov 1994 08:49:371", std::nullopt},
        {"06 Nov 19945 08:49:37", std::nullopt},
        {"", std::nullopt},
        {"tomorrow", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(platform::ParseCookieDate(c.Text), c.Expected);
    }
}

}  // namespace
