#include <gtest/gtest.h>

#include <string>

#include "platform/core/Utf8Text.h"

// Text from outside, on its way into a message: whatever could move a
// terminal's cursor, end a log line or start an escape sequence comes out
// as \xNN; readable text, Cyrillic included, stays.
TEST(PrintableText, EscapesWhatCouldActAndKeepsText)
{
    struct TCase {
        const char* Name;
        std::string In;
        std::string Out;
    };
    const TCase cases[] = {
        {"plain", "HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found"},
        {"Cyrillic", "\xD0\x9F\xD0\xBE\xD0\xB3\xD0\xBE\xD0\xB4\xD0\xB0", "\xD0\x9F\xD0\xBE\xD0\xB3\xD0\xBE\xD0\xB4\xD0\xB0"},
        {"CR LF that would start a line of its own", "a\r\nX-Injected: yes", "a\\x0D\\x0AX-Injected: yes"},
        {"an escape sequence", "\x1B[31mred", "\\x1B[31mred"},
        {"NUL, tab and DEL", std::string("a\0b\tc\x7F", 6), "a\\x00b\\x09c\\x7F"},
        {"a C1 control as UTF-8 (CSI)", "\xC2\x9B" "2J", "\\xC2\\x9B2J"},
        {"the first character past the C1 range", "\xC2\xA0", "\xC2\xA0"},
        {"a raw 8-bit CSI", "\x9B" "2J", "\\x9B2J"},
        {"a Windows-1251 name", "\xCF\xEE", "\\xCF\\xEE"},
        {"a sequence cut short at the end", "ok\xD0", "ok\\xD0"},
        {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"empty", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(platform::PrintableText(c.In), c.Out);
    }
}
