#include "platform/net/InformerClient.h"

#include "platform/net/HttpClient.h"

namespace platform {

void ConfigureInformerClient(TIdHTTP& client)
{
    client.ProtocolVersion = TIdHTTPProtocolVersion::pv1_1;
    client.ConnectTimeout = 120000;
    client.ReadTimeout = 0;  // a slow informer is waited for as long as it takes
    client.DiscardTimeOut = 2000;
    client.MaxLineLength = 16384;
    client.RecvBufferSize = 32768;
    // The picture is a few kilobytes; the bound only stops a server that
    // streams without end from exhausting memory.
    client.MaxBodySize = std::int64_t(64) * 1024 * 1024;
    client.AllowCookies = true;
    client.CookieManager = nullptr;
    client.Request.Accept = "text/html, */*";
    client.Request.ContentType = "text/html";
    client.Request.UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
}

}  // namespace platform
