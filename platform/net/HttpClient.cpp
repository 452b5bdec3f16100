#include "platform/net/HttpClient.h"
#include "platform/net/HeaderText.h"


#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <ctime>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/AntiFreeze.h"
#include "platform/net/BodyFraming.h"
#include "platform/net/ChunkedBody.h"
#include "platform/net/CookieManager.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/HttpHead.h"
#include "platform/net/WaitStep.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// While the connection is being made there is no data to wait for; the
// window is serviced at this fixed pace instead.
constexpr std::int32_t ConnectSlice = 125;

using header_text::Lower;
using header_text::SameText;
using header_text::Trim;

class TSlist {
public:
    TSlist() = default;
    TSlist(const TSlist&) = delete;
    TSlist& operator=(const TSlist&) = delete;
    ~TSlist()
    {
        if (FList) Curl().slist_free_all(FList);
    }

    void Append(const std::string& line)
    {
        curl_slist* grown = Curl().slist_append(FList, line.c_str());
        if (!grown) throw EOutOfResources(SOutOfResources);
        FList = grown;
    }
    curl_slist* Get() const { return FList; }

private:
    curl_slist* FList = nullptr;
};

template <typename T>
void SetOption(CURL* easy, CURLoption option, T value)
{
    const CURLcode result = Curl().easy_setopt(easy, option, value);
    if (result != CURLE_OK)
        throw EIdException(std::string("The HTTP transport refused a setting: ") + Curl().easy_strerror(result));
}

struct TUrlParts {
    std::string Host;
    int Port = 80;
    std::string Target;  // path and query, as the request line names them
    std::string Path;
};

bool HasUrlPart(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (Curl().url_get(url, part, &text, 0) != CURLUE_OK) return false;
    Curl().free(text);
    return true;
}

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags)
{
    char* text = nullptr;
    if (Curl().url_get(url, part, &text, flags) != CURLUE_OK) return {};
    std::string result(text);
    Curl().free(text);
    return result;
}

TUrlParts SplitUrl(const std::string& address)
{
    std::unique_ptr<CURLU, decltype(TCurlApi::url_cleanup)> url(Curl().url(), Curl().url_cleanup);
    if (!url) throw EOutOfResources(SOutOfResources);
    // Any scheme parses, whatever protocols this libcurl was built with, so
    // that the check below alone decides, the same way on every build.
    if (Curl().url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        throw EIdException("Invalid URL");
    if (Lower(UrlPart(url.get(), CURLUPART_SCHEME, 0)) != "http")
        throw EIdException("Protocol not supported");
    // The transport would send user information as an Authorization header,
    // in the clear; the request carries none but the listed headers. No
    // message repeats the address: it may hold a password.
    if (HasUrlPart(url.get(), CURLUPART_USER) || HasUrlPart(url.get(), CURLUPART_PASSWORD) ||
        HasUrlPart(url.get(), CURLUPART_OPTIONS))
        throw EIdException("User information in a URL is not supported");
    TUrlParts parts;
    parts.Host = UrlPart(url.get(), CURLUPART_HOST, 0);
    const std::string port = UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    std::from_chars(port.data(), port.data() + port.size(), parts.Port);
    parts.Path = UrlPart(url.get(), CURLUPART_PATH, 0);
    if (parts.Path.empty()) parts.Path = "/";
    parts.Target = parts.Path;
    const std::string query = UrlPart(url.get(), CURLUPART_QUERY, 0);
    if (!query.empty()) parts.Target += "?" + query;
    return parts;
}

}  // namespace

// The multi handle owns the connection cache, so a connection outlives the
// Get that made it; dropping the handle closes every kept connection.
struct TIdHTTP::TConnectionPool {
    TConnectionPool() { Open(); }
    ~TConnectionPool()
    {
        if (Multi) Curl().multi_cleanup(Multi);
    }
    TConnectionPool(const TConnectionPool&) = delete;
    TConnectionPool& operator=(const TConnectionPool&) = delete;

    void CloseConnections()
    {
        Curl().multi_cleanup(Multi);
        Multi = nullptr;
        Open();
    }

    CURLM* Multi = nullptr;

private:
    void Open()
    {
        Multi = Curl().multi_init();
        if (!Multi) throw EOutOfResources(SOutOfResources);
        // One request at a time never needs a second kept connection.
        Curl().multi_setopt(Multi, CURLMOPT_MAXCONNECTS, 1L);
    }
};

// Everything one Get learns from its answer. Callbacks run inside libcurl and
// must not throw through it: they park the exception in Error and return a
// short count, which ends the transfer.
struct TIdHTTP::TExchange {
    enum class TBody { bNone, bKeep, bDiscard };

    TExchange(TIdHTTP& client, TStream& target, TUrlParts url)
        : Client(client), Target(target), Url(std::move(url)),
          Head(std::size_t(std::max(client.MaxLineLength, 0)), std::int64_t(std::max(client.MaxHeaderSize, 0)))
    {
    }

    TIdHTTP& Client;
    TStream& Target;
    TUrlParts Url;

    Clock::time_point LastData = Clock::now();
    bool Connected = false;
    std::exception_ptr Error;

    THttpHeadReader Head;
    std::int32_t Status = -1;
    bool HeadersDone = false;
    bool Refused = false;    // a redirect or an error status
    bool CloseAfter = false;  // the connection must not carry another request

    TBody Body = TBody::bNone;
    TBodyFraming Framing;
    std::optional<TChunkedBodyDecoder> Chunks;  // for a chunked body
    std::int64_t Received = 0;   // body bytes of this answer
    std::int64_t WorkCount = 0;  // since the latest work-begin
    // Where the kept body begins in a memory target, whose room it grows.
    TMemoryStream* Memory = nullptr;
    std::int64_t MemoryStart = 0;

    void StatusLineRead()
    {
        Status = Head.Status();
        Client.FResponseCode = Status;
        // An HTTP/1.0 server may keep the connection, but the transport would
        // then speak HTTP/1.0 on it: the next request gets a new one.
        if (SameText(Head.Protocol(), "HTTP/1.0")) CloseAfter = true;
        // Nothing asked to switch protocols; what follows is no HTTP answer.
        if (Status == 101) throw EIdHTTPProtocolException(Status, Head.StatusLine());
    }

    void TakeCookies()
    {
        if (!Client.AllowCookies) return;
        const std::time_t now = std::time(nullptr);
        for (const THeaderField& field : Head.Fields()) {
            if (SameText(field.Name, "Set-cookie"))
                Client.AnswerCookies().AddSetCookie(field.Value, Url.Host, Url.Path, now);
            else if (SameText(field.Name, "Set-cookie2"))
                Client.AnswerCookies().AddSetCookie2(field.Value, Url.Host, Url.Path, now);
        }
    }

    void BlockEnded()
    {
        TakeCookies();
        // An interim answer (100 Continue, 103 Early Hints, ...): the final
        // one follows on the same connection.
        if (Status >= 100 && Status < 200) return;
        HeadersDone = true;
        for (const char* name : {"Connection", "Proxy-Connection"})
            if (const std::string* v = Head.Field(name); v && SameText(Trim(*v), "close")) CloseAfter = true;

        const bool redirect = Head.Field("Location") || (Status >= 300 && Status < 400 && Status != 304);
        if (redirect || Status < 200 || Status >= 300) {
            Refused = true;
            // 304 has no body; the transport knows and reads none.
            Body = Status == 304 ? TBody::bNone : TBody::bDiscard;
        } else {
            Body = Status == 204 ? TBody::bNone : TBody::bKeep;
        }
        if (Body == TBody::bNone) return;

        Framing = DecideFraming(Head.Fields());
        if (Framing.CloseAfter) CloseAfter = true;
        if (Body == TBody::bKeep) {
            Memory = dynamic_cast<TMemoryStream*>(&Target);
            if (Memory) MemoryStart = Memory->Position();
        }
        switch (Framing.Kind) {
        case TBodyFraming::TKind::fkChunked:
            // Each chunk begins its own work. The trailer shares what is
            // left of the head's allowance.
            Chunks.emplace(Client.MaxBodySize, std::size_t(std::max(Client.MaxLineLength, 1)),
                           std::int64_t(std::max(Client.MaxHeaderSize, 0)) - Head.HeadBytes());
            break;
        case TBodyFraming::TKind::fkLength:
            if (Framing.Length == 0) break;
            if (Framing.Length > Client.MaxBodySize)
                throw EIdBodyTooLarge("Body too large: " + std::to_string(Framing.Length) + " bytes");
            if (Memory) Memory->Reserve(MemoryStart + Framing.Length);
            BeginWork(Framing.Length);
            break;
        case TBodyFraming::TKind::fkUntilClose:
            BeginWork(0);
            break;
        }
    }

    void HeaderLine(std::string_view line)
    {
        LastData = Clock::now();
        switch (Head.Take(line)) {
        case THttpHeadReader::TLine::lStatus:
            StatusLineRead();
            break;
        case THttpHeadReader::TLine::lBlockEnd:
            BlockEnded();
            break;
        case THttpHeadReader::TLine::lField:
            break;
        }
    }

    // True once the body's framing says it has ended; the transport must
    // then have ended the transfer too.
    bool BodyEnded() const
    {
        if (!HeadersDone || Body == TBody::bNone) return HeadersDone;
        switch (Framing.Kind) {
        case TBodyFraming::TKind::fkChunked:
            return Chunks->Finished();
        case TBodyFraming::TKind::fkLength:
            return Received >= Framing.Length;
        case TBodyFraming::TKind::fkUntilClose:
            break;
        }
        return false;
    }

    // After the transport ended the transfer without an error: its end must
    // be the one the framing gives.
    void CheckBodyEnd() const
    {
        if (Body == TBody::bNone) return;
        if (Framing.Kind == TBodyFraming::TKind::fkChunked && !Chunks->Finished())
            throw EIdInvalidFraming("The chunked body ended before its last chunk");
        if (Framing.Kind == TBodyFraming::TKind::fkLength && Received != Framing.Length)
            throw EIdInvalidFraming("The body ended before its Content-Length");
    }

    // Grows a memory target's room by half at most and never past the body
    // limit, so that a body near the limit does not reserve twice as much.
    void MakeRoom(std::int64_t size)
    {
        const std::int64_t needed = Memory->Position() + size;
        const std::int64_t room = Memory->Capacity();
        if (needed <= room) return;
        const std::int64_t limit = MemoryStart + Client.MaxBodySize;
        constexpr std::int64_t FirstRoom = 4096;
        Memory->Reserve(std::max(needed, std::min(std::max(room + room / 2, FirstRoom), limit)));
    }

    void BeginWork(std::int64_t count)
    {
        WorkCount = 0;
        if (Client.OnWorkBegin) Client.OnWorkBegin(Client, TWorkMode::wmRead, std::int32_t(count));
    }

    void TakeBody(const std::uint8_t* data, std::size_t size)
    {
        Received += std::int64_t(size);
        if (Received > Client.MaxBodySize) throw EIdBodyTooLarge("Body too large");
        if (Framing.Kind == TBodyFraming::TKind::fkLength && Received > Framing.Length)
            throw EIdInvalidFraming("The body runs past its Content-Length");
        if (Body == TBody::bKeep) {
            if (Memory) MakeRoom(std::int64_t(size));
            Target.WriteBuffer(data, std::int64_t(size));
        }
        WorkCount += std::int64_t(size);
        if (Client.OnWork) Client.OnWork(Client, TWorkMode::wmRead, std::int32_t(WorkCount));
    }

    void BodyPiece(const std::uint8_t* data, std::size_t size)
    {
        LastData = Clock::now();
        if (Body == TBody::bNone || size == 0) return;
        if (Chunks) {
            const std::size_t taken = Chunks->Feed(
                data, size, [this](std::int64_t chunkSize) { BeginWork(chunkSize); },
                [this](const std::uint8_t* d, std::size_t n) { TakeBody(d, n); });
            // The transport drops what follows the last chunk; a server that
            // sent more than the answer is not trusted with the next one.
            if (taken < size) CloseAfter = true;
        } else
            TakeBody(data, size);
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto& x = *static_cast<TExchange*>(self);
        try {
            x.HeaderLine(std::string_view(data, size * count));
            return size * count;
        } catch (...) {
            x.Error = std::current_exception();
            return 0;
        }
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto& x = *static_cast<TExchange*>(self);
        try {
            x.BodyPiece(reinterpret_cast<const std::uint8_t*>(data), size * count);
            return size * count;
        } catch (...) {
            x.Error = std::current_exception();
            return 0;
        }
    }

    // Runs once the connection is made (or reused), just before the request
    // is sent: from here on, waits are waits for data.
    static int OnConnected(void* self, char*, char*, int, int)
    {
        auto& x = *static_cast<TExchange*>(self);
        x.Connected = true;
        x.LastData = Clock::now();
        return CURL_PREREQFUNC_OK;
    }
};

// The transport is set up by the first request, not here: a client that
// never fetches costs nothing of libcurl's.
TIdHTTP::TIdHTTP() = default;

TIdHTTP::~TIdHTTP() = default;

TIdCookieStore* TIdHTTP::CookieStore() const
{
    if (CookieManager) return &CookieManager->CookieCollection();
    return FOwnCookies.get();
}

TIdCookieStore& TIdHTTP::AnswerCookies()
{
    if (CookieManager) return CookieManager->CookieCollection();
    if (!FOwnCookies) FOwnCookies = std::make_unique<TIdCookieStore>();
    return *FOwnCookies;
}

void TIdHTTP::Cancel()
{
    if (FBusy) FCancelled = true;
}

void TIdHTTP::Disconnect()
{
    if (FBusy)
        Cancel();  // the Get closes its connection as it unwinds
    else if (FPool)
        FPool->CloseConnections();
}

void TIdHTTP::MapToLoopback(const std::string& host, int port, int loopbackPort)
{
    const std::string from = host + ":" + std::to_string(port) + ":";
    std::erase_if(FConnectTo, [&](const std::string& m) { return m.starts_with(from); });
    FConnectTo.push_back(from + "127.0.0.1:" + std::to_string(loopbackPort));
    if (!FBusy && FPool) FPool->CloseConnections();
}

TIdHTTP::TConnectionPool& TIdHTTP::Pool()
{
    if (!FPool) FPool = std::make_unique<TConnectionPool>();
    return *FPool;
}

std::vector<std::string> TIdHTTP::RequestHeaders(const std::string& host, int port, const std::string& path)
{
    // The whole header list is ours. The empty "Host:" comes first so that
    // the transport adds no Host line of its own; ours follows in its place.
    std::vector<std::string> lines{"Host:"};
    if (!Request.ContentType.empty()) lines.push_back("Content-Type: " + Request.ContentType);
    lines.push_back("Host: " + host + (port != 80 ? ":" + std::to_string(port) : ""));
    // An empty value would let the transport add its own default.
    lines.push_back(Request.Accept.empty() ? "Accept:" : "Accept: " + Request.Accept);
    if (!Request.UserAgent.empty()) lines.push_back("User-Agent: " + Request.UserAgent);
    if (TIdCookieStore* store = CookieStore(); AllowCookies && store) {
        const std::string cookies = store->CookieHeader(host, path, std::time(nullptr));
        if (!cookies.empty()) lines.push_back("Cookie: " + cookies);
    }
    return lines;
}

// One transfer on the transport: its handle with every setting, attached to
// the client's pool for as long as the object lives (or until Finish).
class TIdHTTP::TTransfer {
public:
    TTransfer(TIdHTTP& client, TExchange& x, const std::string& url, const std::vector<std::string>& headers)
        : FMulti(client.Pool().Multi), FEasy(Curl().easy_init(), Curl().easy_cleanup)
    {
        if (!FEasy) throw EOutOfResources(SOutOfResources);
        for (const std::string& line : headers) FHeaders.Append(line);
        for (const std::string& mapping : client.FConnectTo) FConnectTo.Append(mapping);
        CURL* easy = FEasy.get();
        SetOption(easy, CURLOPT_ERRORBUFFER, FErrorText);
        SetOption(easy, CURLOPT_URL, url.c_str());
        SetOption(easy, CURLOPT_PROTOCOLS_STR, "http");
        SetOption(easy, CURLOPT_PROXY, "");  // direct, whatever the environment says
        SetOption(easy, CURLOPT_HTTP_VERSION,
                  long(client.ProtocolVersion == TIdHTTPProtocolVersion::pv1_0 ? CURL_HTTP_VERSION_1_0
                                                                               : CURL_HTTP_VERSION_1_1));
        SetOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
        SetOption(easy, CURLOPT_NOSIGNAL, 1L);
        // Without it a name lookup that hangs holds the cleanup of the handle.
        SetOption(easy, CURLOPT_QUICK_EXIT, 1L);
        // The raw chunked stream reaches us so that every chunk begins its own
        // work; the transport still finds the body's end itself, which must be
        // where our decoder finds it (TExchange::BodyEnded, CheckBodyEnd).
        SetOption(easy, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
        SetOption(easy, CURLOPT_HTTPHEADER, FHeaders.Get());
        if (FConnectTo.Get()) SetOption(easy, CURLOPT_CONNECT_TO, FConnectTo.Get());
        SetOption(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(client.ConnectTimeout, 1)));
        SetOption(easy, CURLOPT_TCP_KEEPALIVE, 1L);
        SetOption(easy, CURLOPT_TCP_KEEPIDLE, long(std::max(client.KeepAliveIdle, 1)));
        SetOption(easy, CURLOPT_TCP_KEEPINTVL, long(std::max(client.KeepAliveInterval, 1)));
        SetOption(easy, CURLOPT_BUFFERSIZE, long(std::clamp(client.RecvBufferSize, 1024, CURL_MAX_READ_SIZE)));
        SetOption(easy, CURLOPT_HEADERFUNCTION, &TExchange::OnHeader);
        SetOption(easy, CURLOPT_HEADERDATA, &x);
        SetOption(easy, CURLOPT_WRITEFUNCTION, &TExchange::OnBody);
        SetOption(easy, CURLOPT_WRITEDATA, &x);
        SetOption(easy, CURLOPT_PREREQFUNCTION, &TExchange::OnConnected);
        SetOption(easy, CURLOPT_PREREQDATA, &x);
        if (const CURLMcode added = Curl().multi_add_handle(FMulti, easy); added != CURLM_OK)
            throw EIdException(Curl().multi_strerror(added));
        FAttached = true;
    }
    ~TTransfer() { Finish(); }
    TTransfer(const TTransfer&) = delete;
    TTransfer& operator=(const TTransfer&) = delete;

    // Detaches the handle from the pool and releases it; the connection
    // stays in the pool when the transport thinks it reusable.
    void Finish()
    {
        if (FAttached) Curl().multi_remove_handle(FMulti, FEasy.get());
        FAttached = false;
        FEasy.reset();
    }

    CURL* Easy() const { return FEasy.get(); }
    std::string ErrorText(CURLcode result) const
    {
        return FErrorText[0] ? std::string(FErrorText) : Curl().easy_strerror(result);
    }

    bool Done = false;
    CURLcode Result = CURLE_OK;

private:
    // Declared in the order the transport needs them to outlive each other.
    TSlist FHeaders;
    TSlist FConnectTo;
    char FErrorText[CURL_ERROR_SIZE] = {};
    CURLM* FMulti;
    std::unique_ptr<CURL, decltype(TCurlApi::easy_cleanup)> FEasy;
    bool FAttached = false;
};

// Drives the transfer until it is done, a callback parked an error, or the
// Get was cancelled; raises its own failures (no data for too long, the
// transport's pool failing).
void TIdHTTP::WaitForAnswer(TExchange& x, TTransfer& transfer)
{
    using std::chrono::duration_cast;
    CURLM* multi = Pool().Multi;
    Clock::time_point lastDispatch = Clock::now();
    Clock::time_point lastSeen = x.LastData;
    while (true) {
        int running = 0;
        if (const CURLMcode m = Curl().multi_perform(multi, &running); m != CURLM_OK)
            throw EIdException(Curl().multi_strerror(m));
        int queued = 0;
        while (CURLMsg* message = Curl().multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == transfer.Easy()) {
                transfer.Done = true;
                transfer.Result = message->data.result;
            }
        }
        if (transfer.Done || x.Error || FCancelled) return;
        // The transport ends a transfer in the same step that hands over its
        // last byte; one still running past the body's end reads the answer
        // another way than its framing says.
        if (x.BodyEnded()) throw EIdInvalidFraming("The transport reads past the body's end");

        if (x.LastData != lastSeen) {
            lastSeen = x.LastData;
            TIdAntiFreeze::DoProcess(false);
            if (FCancelled) return;
        }
        std::int32_t limit = 0;
        if (x.Connected) limit = x.Body == TExchange::TBody::bDiscard ? DiscardTimeOut : ReadTimeout;
        const Milliseconds slice(x.Connected ? TIdAntiFreeze::SliceLength() : ConnectSlice);
        const Clock::time_point now = Clock::now();
        const TWaitStep step = NextWaitStep(duration_cast<Milliseconds>(now - x.LastData),
                                            duration_cast<Milliseconds>(now - lastDispatch), slice,
                                            Milliseconds(std::max(limit, 0)));
        switch (step.Action) {
        case TWaitStep::waTimeOut:
            throw EIdReadTimeout("Read timed out");
        case TWaitStep::waDispatch:
            TIdAntiFreeze::DoProcess(true);
            lastDispatch = Clock::now();
            if (FCancelled) return;
            break;
        case TWaitStep::waWait:
            if (const CURLMcode m = Curl().multi_poll(multi, nullptr, 0, int(step.Wait.count()), nullptr); m != CURLM_OK)
                throw EIdException(Curl().multi_strerror(m));
            break;
        }
    }
}

void TIdHTTP::Get(const std::string& url, TStream& target)
{
    if (FBusy) throw EInvalidOperation("The HTTP client is already carrying a request");
    FBusy = true;
    FCancelled = false;
    FResponseCode = -1;
    struct TIdle {
        bool& Busy;
        ~TIdle() { Busy = false; }
    } idle{FBusy};

    TExchange x(*this, target, SplitUrl(url));
    TTransfer transfer(*this, x, url, RequestHeaders(x.Url.Host, x.Url.Port, x.Url.Path));
    std::exception_ptr failure;
    try {
        WaitForAnswer(x, transfer);
    } catch (...) {
        failure = std::current_exception();
    }
    transfer.Finish();
    if (!failure && !x.Error && !FCancelled && transfer.Done && transfer.Result == CURLE_OK) {
        try {
            x.CheckBodyEnd();
        } catch (...) {
            failure = std::current_exception();
        }
    }

    const bool completed = transfer.Done && transfer.Result == CURLE_OK && !x.Error && !failure && !FCancelled;
    // A connection left in the middle of an answer cannot carry another.
    if (!completed || x.CloseAfter) Pool().CloseConnections();

    if (FCancelled) throw EIdOperationAborted("The request was abandoned");
    if (x.Error) std::rethrow_exception(x.Error);
    if (failure) std::rethrow_exception(failure);
    if (transfer.Result != CURLE_OK) throw EIdException(transfer.ErrorText(transfer.Result));
    if (x.Refused) throw EIdHTTPProtocolException(x.Status, x.Head.StatusLine());
    if (!x.HeadersDone) throw EIdException("The answer ended before its headers");
}

}  // namespace platform
