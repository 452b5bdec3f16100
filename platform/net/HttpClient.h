// TIdHTTP: a blocking HTTP/1.1 client for one request at a time, built on
// libcurl's multi interface and meant to run on the GUI thread.
//
// Get(url, target) sends exactly this request, every line ended by CR LF:
//   GET <path> HTTP/1.1
//   Content-Type: <Request.ContentType>
//   Host: <host>[:<port> when the port is not 80]
//   Accept: <Request.Accept>
//   User-Agent: <Request.UserAgent>
//   Cookie: <pairs>            only when the cookie store has some for it
// and nothing else: there is no proxy (proxy variables of the environment
// are ignored), no authorization, no range, no Accept-Encoding.
// The url is http://host[:port]/path[?query]: another scheme, or user
// information (which would go out as an Authorization header, in the
// clear), fails the Get before any connection, with a message that does
// not repeat the address.
//
// How the answer is taken:
//   - Status and header lines longer than MaxLineLength fail the Get, and so
//     does a head above MaxHeaderSize: every status line, header line and
//     trailer line of one answer, 1xx blocks included, with their line ends,
//     counts against that one allowance. 1xx blocks other than 101 are
//     skipped; 101 fails. Continuation lines are joined to the previous value
//     by one space; names compare without case, as written (a blank before
//     the colon makes a name that matches nothing); values are trimmed
//     (THttpHeadReader).
//   - Every header block's "Set-cookie" and "Set-cookie2" headers go into the
//     cookie store (when AllowCookies).
//   - Redirects are never followed: an answer with "Location", or a 3xx other
//     than 304, fails with EIdHTTPProtocolException after its body has been
//     read and thrown away. 204 succeeds with nothing written; any other 2xx
//     writes the body to target and succeeds; every other status fails the
//     same way as a redirect. While a body is thrown away, each wait for data
//     is limited to DiscardTimeOut milliseconds.
//   - Where a body ends is decided once from the final head (DecideFraming):
//     by chunks when "Transfer-Encoding" is "chunked" alone, by
//     "Content-Length" (decimal digits; several values only when equal), or
//     by the server closing the connection. Any other coding, a blank before
//     the colon of either name, either one folded, or an invalid length fails
//     the Get with EIdInvalidFraming before any body is read. A chunked
//     answer with a "Content-Length" is read as chunked and its connection
//     closed after it. The transport must end the body exactly where that
//     decision does; where it ends it elsewhere the Get fails with
//     EIdInvalidFraming too. A body that ends before its "Content-Length",
//     or in the middle of a chunk, fails the Get, and so does one larger
//     than MaxBodySize.
//   - A kept body's "Content-Encoding" (DecideCoding, ContentCoding.h):
//     none or "identity" stores the body as it came; "gzip", "x-gzip" and
//     "deflate" (zlib or raw) are decoded as the body arrives and the
//     decoded bytes written to target; another coding, or a list of
//     several, fails the Get with EIdContentEncoding before any body is
//     read, and so does coded data that is corrupt or ends early. The
//     decoded body has the same MaxBodySize (EIdBodyTooLarge). The request
//     offers no coding (no Accept-Encoding).
//   - A memory target is given room for the whole "Content-Length" of an
//     uncoded body at once; otherwise its room grows by half at a time,
//     never past MaxBodySize.
//   - The connection stays open for the next Get unless the answer carried
//     "Connection: close" or "Proxy-Connection: close", was an HTTP/1.0
//     answer, a chunked one with a "Content-Length" or with bytes after its
//     last chunk, or could not be read to its end.
//
// Progress: reading a body (kept or thrown away) raises OnWorkBegin with the
// length to expect ("Content-Length", each chunk's size for a chunked body, 0
// for a body read until the connection closes), then OnWork with the running
// count since that begin after every piece taken from the connection (at
// most RecvBufferSize bytes), counted as they came, before any decoding. Nothing else raises events; the mode is always
// wmRead.
//
// Waiting: the connection is made within ConnectTimeout; while it is being
// made, TIdAntiFreeze dispatches events every 125 ms. Afterwards events are
// dispatched once per slice of TIdAntiFreeze::SliceLength() for as long as
// the Get waits or reads, whether data arrives meanwhile or not (see
// NextWaitStep). ReadTimeout limits each wait for data (0: no limit). The
// connection sends TCP keep-alive probes after KeepAliveIdle seconds without
// traffic, then every KeepAliveInterval seconds, so a peer that vanished
// without closing fails the Get after a few minutes, while a silent server
// that is still there is waited for.
//
// Events dispatched during a Get may call Cancel(), which makes that Get fail
// with EIdOperationAborted at once (its connection is closed); they may not
// start another Get on the same client (EInvalidOperation).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Streams.h"
#include "platform/net/Exceptions.h"

namespace platform {

class TCurlConnectionPool;
class TCurlTransfer;
class THttpAnswer;
class TIdCookieManager;
class TIdCookieStore;

enum class TWorkMode : int { wmRead, wmWrite };

enum class TIdHTTPProtocolVersion { pv1_0, pv1_1 };

struct TIdHTTPRequest {
    std::string Accept = "text/html, */*";
    std::string ContentType = "text/html";
    std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
};

class TIdHTTP {
public:
    using TWorkBeginEvent = std::function<void(TIdHTTP& Sender, TWorkMode AWorkMode, std::int32_t AWorkCountMax)>;
    using TWorkEvent = std::function<void(TIdHTTP& Sender, TWorkMode AWorkMode, std::int32_t AWorkCount)>;

    TIdHTTP();
    ~TIdHTTP();
    TIdHTTP(const TIdHTTP&) = delete;
    TIdHTTP& operator=(const TIdHTTP&) = delete;

    // Settings; they take effect at the next Get. These values are the ones
    // the informer fetch runs with; the program changes none of them.
    TIdHTTPProtocolVersion ProtocolVersion = TIdHTTPProtocolVersion::pv1_1;
    std::int32_t ConnectTimeout = 120000;  // milliseconds
    // A slow informer is waited for as long as it takes: the user can press
    // again or close the window.
    std::int32_t ReadTimeout = 0;          // milliseconds per wait for data; 0: no limit
    std::int32_t DiscardTimeOut = 2000;    // milliseconds per wait while a body is thrown away
    std::int32_t MaxLineLength = 16384;    // characters of a status, header or chunk line
    std::int32_t MaxHeaderSize = 256 * 1024;  // bytes of all heads and the trailer of one answer
    std::int32_t RecvBufferSize = 32768;   // largest piece taken from the connection (1024 at least)
    // The picture is a few kilobytes; the bound only stops a server that
    // streams without end from exhausting memory.
    std::int64_t MaxBodySize = std::int64_t(64) * 1024 * 1024;
    std::int32_t KeepAliveIdle = 60;       // seconds without traffic before the first probe
    std::int32_t KeepAliveInterval = 10;   // seconds between probes
    bool AllowCookies = true;
    // Cookies go to this manager's store when linked, else to the client's own.
    TIdCookieManager* CookieManager = nullptr;
    TIdHTTPRequest Request;

    TWorkBeginEvent OnWorkBegin;
    TWorkEvent OnWork;

    // Appends the body of a successful answer to target; raises otherwise
    // (target may then hold part of a body). url: http://host[:port]/path.
    void Get(const std::string& url, TStream& target);

    // Abandons a running Get (see above); nothing happens when none runs.
    void Cancel();
    bool Busy() const { return FBusy; }
    // Closes a connection kept open from an earlier Get.
    void Disconnect();

    // Status code of the latest answer, -1 before any or when it had none.
    std::int32_t ResponseCode() const { return FResponseCode; }
    // The store cookies go to; the client's own is made at the first answer.
    TIdCookieStore* CookieStore() const;

    // For tests and tools: connections to host:port are made to
    // 127.0.0.1:loopbackPort instead, with no name lookup; the request still
    // names host. One mapping per host and port: a later one for the same
    // pair replaces the earlier.
    void MapToLoopback(const std::string& host, int port, int loopbackPort);

private:
    TIdCookieStore& AnswerCookies();
    TCurlConnectionPool& Pool();  // made, with the transport, by the first request
    std::vector<std::string> RequestHeaders(const std::string& host, int port, const std::string& path);
    void WaitForAnswer(const THttpAnswer& answer, TCurlTransfer& transfer);

    std::unique_ptr<TCurlConnectionPool> FPool;  // none until the first request
    std::unique_ptr<TIdCookieStore> FOwnCookies;
    std::vector<std::string> FConnectTo;  // host:port:127.0.0.1:loopbackPort
    std::int32_t FResponseCode = -1;
    bool FBusy = false;
    bool FCancelled = false;
};

}  // namespace platform
