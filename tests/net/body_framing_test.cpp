// The framing verdict from raw heads, read through the head reader as the
// transport hands the lines over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/BodyFraming.h"
#include "platform/net/Exceptions.h"
#include "platform/net/HttpHead.h"

using platform::TBodyFraming;
using TKind = TBodyFraming::TKind;

namespace {

// The fields of the block that ends the head; lines end with CR LF.
std::vector<platform::THeaderField> FieldsOf(const std::string& head)
{
    platform::THttpHeadReader reader(16384, 256 * 1024);
    std::size_t at = 0;
    while (at < head.size()) {
        const std::size_t end = head.find('\n', at);
        reader.Take(std::string_view(head).substr(at, end - at + 1));
        at = end + 1;
    }
    return reader.Fields();
}

struct TCase {
    const char* Fields;  // header lines between the status line and the empty line
    bool Fails;
    TKind Kind = TKind::fkUntilClose;
    long long Length = -1;
    bool CloseAfter = false;
};

TEST(BodyFraming, OneRuleForEveryHead)
{
    const std::vector<TCase> cases = {
        {"", false},
        {"Content-Length: 10\r\n", false, TKind::fkLength, 10},
        {"Content-Length: 10, 10\r\ncontent-length: 10\r\n", false, TKind::fkLength, 10},
        {"Content-Length: 0\r\n", false, TKind::fkLength, 0},
        {"Transfer-Encoding: chunked\r\n", false, TKind::fkChunked},
        {"transfer-encoding:  CHUNKED \r\n", false, TKind::fkChunked},
        {"Transfer-Encoding: , chunked,\r\n", false, TKind::fkChunked},
        {"Transfer-Encoding: chunked\r\nContent-Length: 10\r\n", false, TKind::fkChunked, -1, true},
        // Folding and a name with a blank before the colon stay harmless for
        // other headers.
        {"X-Note: a\r\n\tb\r\nX-Other : 1\r\nContent-Length: 3\r\n", false, TKind::fkLength, 3},
        // A continuation line after another header is that header's.
        {"X-Note: a\r\n Transfer-Encoding: chunked\r\n", false},

        {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", true},
        {"Transfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n", true},
        {"Transfer-Encoding: gzip, chunked\r\n", true},
        {"Transfer-Encoding: chunked, gzip\r\n", true},
        {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", true},
        {"Transfer-Encoding: chunked, chunked\r\n", true},
        {"Transfer-Encoding: chunked;q=1\r\n", true},
        {"Transfer-Encoding:\r\n", true},
        {"Transfer-Encoding : chunked\r\nContent-Length: 10\r\n", true},
        {"Transfer-Encoding\t: chunked\r\n", true},
        {"Content-Length : 100\r\n", true},
        {"Transfer-Encoding:\r\n chunked\r\nContent-Length: 10\r\n", true},
        {"Transfer-Encoding: chunked\r\n\t\r\n", true},
        {"Content-Length: 1\r\n 0\r\n", true},
        {"Transfer-Encoding: chunked\r\nContent-Length: 1x\r\n", true},
        {"Content-Length: 10, 20\r\n", true},
        {"Content-Length: +10\r\n", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Fields);
        const auto fields = FieldsOf(std::string("HTTP/1.1 200 OK\r\n") + c.Fields + "\r\n");
        if (c.Fails) {
            EXPECT_THROW(platform::DecideFraming(fields), platform::EIdInvalidFraming);
            continue;
        }
        const TBodyFraming framing = platform::DecideFraming(fields);
        EXPECT_EQ(framing.Kind, c.Kind);
        EXPECT_EQ(framing.Length, c.Length);
        EXPECT_EQ(framing.CloseAfter, c.CloseAfter);
    }
}

}  // namespace
