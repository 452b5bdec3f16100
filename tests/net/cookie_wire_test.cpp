// A server's cookie bytes against our next request on the wire: what a
// Set-cookie line holds may come back only as a cookie the store accepted,
// never as a byte that would split or bend our request's head.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/HttpClient.h"
#include "support/RawServer.h"

using platform::TIdHTTP;
using platform::TMemoryStream;
using testing_support::TRawServer;

namespace {

TEST(CookieWire, ControlBytesOfACookieNeverReachTheRequest)
{
    const std::string setCookies = "Set-Cookie: cr=1\rX-Injected: yes\r\n"
                                   "Set-Cookie: ok=1\r\n"
                                   "Set-Cookie: soh=a\x01" "b\r\n"
                                   "Set-Cookie: del=a\x7f" "b\r\n"
                                   "Set-Cookie2: v=1\x0b; Version=1, ok2=2; Version=1\r\n";
    TRawServer server({TRawServer::Whole("HTTP/1.1 200 OK\r\n" + setCookies + "Content-Length: 1\r\n\r\nx"),
                       TRawServer::Whole("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\ny")});
    TIdHTTP client;
    client.MapToLoopback("informer.meteo-velmirsk.ru", 80, server.Port());
    for (int i = 0; i < 2; ++i) {
        TMemoryStream buffer;
        client.Get("http://informer.meteo-velmirsk.ru/velmirsk/4.png", buffer);
    }
    ASSERT_EQ(server.Requests().size(), 2u);
    const std::string request = server.Requests()[1].Bytes;
    EXPECT_TRUE(request.ends_with("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\nCookie: ok=1; ok2=2\r\n\r\n"))
        << request;
    for (std::size_t i = 0; i < request.size(); ++i) {
        const auto byte = static_cast<unsigned char>(request[i]);
        const bool lineEnd = (byte == '\r' && i + 1 < request.size() && request[i + 1] == '\n') ||
                             (byte == '\n' && i > 0 && request[i - 1] == '\r');
        EXPECT_TRUE(lineEnd || (byte >= 0x20 && byte != 0x7F)) << "byte " << int(byte) << " at " << i;
    }
}

}  // namespace
