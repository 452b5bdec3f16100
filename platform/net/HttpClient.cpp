#include "platform/net/HttpClient.h"
#include "platform/net/HeaderText.h"

#include <curl/curl.h>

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
#include "platform/net/ChunkedBody.h"
#include "platform/net/CookieManager.h"
#include "platform/net/WaitStep.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// While the connection is being made there is no data to wait for; the
// window is serviced at this fixed pace instead.
constexpr std::int32_t ConnectSlice = 125;

void InitialiseTransport()
{
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK)
        throw EIdException(std::string("The HTTP transport cannot start: ") + curl_easy_strerror(result));
}

using header_text::Lower;
using header_text::SameText;
using header_text::Trim;

class TSlist {
public:
    TSlist() = default;
    TSlist(const TSlist&) = delete;
    TSlist& operator=(const TSlist&) = delete;
    ~TSlist() { curl_slist_free_all(FList); }

    void Append(const std::string& line)
    {
        curl_slist* grown = curl_slist_append(FList, line.c_str());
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
    const CURLcode result = curl_easy_setopt(easy, option, value);
    if (result != CURLE_OK)
        throw EIdException(std::string("The HTTP transport refused a setting: ") + curl_easy_strerror(result));
}

struct TUrlParts {
    std::string Host;
    int Port = 80;
    std::string Target;  // path and query, as the request line names them
    std::string Path;
};

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return {};
    std::string result(text);
    curl_free(text);
    return result;
}

TUrlParts SplitUrl(const std::string& address)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url) throw EOutOfResources(SOutOfResources);
    if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        throw EIdException("Invalid URL: " + address);
    if (Lower(UrlPart(url.get(), CURLUPART_SCHEME, 0)) != "http")
        throw EIdException("Protocol not supported: " + address);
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

// A header value as a non-negative number, or -1 when it is not one.
std::int64_t HeaderNumber(std::string_view value)
{
    std::int64_t number = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error == std::errc::result_out_of_range) return std::numeric_limits<std::int64_t>::max();
    if (error != std::errc() || end != value.data() + value.size() || number < 0) return -1;
    return number;
}

// The body length "Content-Length" fields give, -1 when there is none. Only
// decimal digits are a length; a list of values, in one field or several,
// must agree. Anything else leaves the framing unknown, which fails the
// answer rather than guess where its body ends.
std::int64_t ContentLength(const std::vector<std::pair<std::string, std::string>>& headers)
{
    std::int64_t length = -1;
    for (const auto& [name, value] : headers) {
        if (!SameText(name, "Content-Length")) continue;
        std::string_view rest = value;
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string_view item = Trim(rest.substr(0, comma));
            const bool digits = !item.empty() && std::all_of(item.begin(), item.end(), [](char c) {
                return c >= '0' && c <= '9';
            });
            if (!digits) throw EIdInvalidFraming("Invalid Content-Length: " + value);
            const std::int64_t n = HeaderNumber(item);
            if (length >= 0 && n != length) throw EIdInvalidFraming("Conflicting Content-Length values");
            length = n;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return length;
}

}  // namespace

// The multi handle owns the connection cache, so a connection outlives the
// Get that made it; dropping the handle closes every kept connection.
struct TIdHTTP::TConnectionPool {
    TConnectionPool() { Open(); }
    ~TConnectionPool() { curl_multi_cleanup(Multi); }
    TConnectionPool(const TConnectionPool&) = delete;
    TConnectionPool& operator=(const TConnectionPool&) = delete;

    void CloseConnections()
    {
        curl_multi_cleanup(Multi);
        Multi = nullptr;
        Open();
    }

    CURLM* Multi = nullptr;

private:
    void Open()
    {
        Multi = curl_multi_init();
        if (!Multi) throw EOutOfResources(SOutOfResources);
        // One request at a time never needs a second kept connection.
        curl_multi_setopt(Multi, CURLMOPT_MAXCONNECTS, 1L);
    }
};

// Everything one Get learns from its answer. Callbacks run inside libcurl and
// must not throw through it: they park the exception in Error and return a
// short count, which ends the transfer.
struct TIdHTTP::TExchange {
    enum class TBody { bNone, bKeep, bDiscard };

    TExchange(TIdHTTP& client, TStream& target, TUrlParts url)
        : Client(client), Target(target), Url(std::move(url))
    {
    }

    TIdHTTP& Client;
    TStream& Target;
    TUrlParts Url;

    Clock::time_point LastData = Clock::now();
    bool Connected = false;
    std::exception_ptr Error;

    bool ExpectStatus = true;
    std::string StatusLine;
    std::int32_t Status = -1;
    std::vector<std::pair<std::string, std::string>> Headers;  // of the block being read
    bool HeadersDone = false;
    bool Refused = false;    // a redirect or an error status
    std::int64_t HeadBytes = 0;  // status and header lines of every block so far
    bool CloseAfter = false;  // the connection must not carry another request

    TBody Body = TBody::bNone;
    std::optional<TChunkedBodyDecoder> Chunks;  // for a chunked body
    std::int64_t Received = 0;   // body bytes of this answer
    std::int64_t WorkCount = 0;  // since the latest work-begin

    const std::string* Header(std::string_view name) const
    {
        for (const auto& [n, v] : Headers)
            if (SameText(n, name)) return &v;
        return nullptr;
    }

    void StatusLineRead(std::string_view line)
    {
        StatusLine = std::string(line);
        Headers.clear();
        ExpectStatus = false;
        const std::size_t space = line.find(' ');
        const std::string_view protocol = line.substr(0, space);
        std::string_view code = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        code = code.substr(0, code.find(' '));
        const std::int64_t number = HeaderNumber(code);
        Status = number >= 0 && number <= 999 ? std::int32_t(number) : -1;
        Client.FResponseCode = Status;
        // An HTTP/1.0 server may keep the connection, but the transport would
        // then speak HTTP/1.0 on it: the next request gets a new one.
        if (SameText(protocol, "HTTP/1.0")) CloseAfter = true;
        // Nothing asked to switch protocols; what follows is no HTTP answer.
        if (Status == 101) throw EIdHTTPProtocolException(Status, StatusLine);
    }

    void TakeCookies()
    {
        if (!Client.AllowCookies) return;
        const std::time_t now = std::time(nullptr);
        for (const auto& [name, value] : Headers) {
            if (SameText(name, "Set-cookie"))
                Client.AnswerCookies().AddSetCookie(value, Url.Host, Url.Path, now);
            else if (SameText(name, "Set-cookie2"))
                Client.AnswerCookies().AddSetCookie2(value, Url.Host, Url.Path, now);
        }
    }

    void BlockEnded()
    {
        TakeCookies();
        // An interim answer (100 Continue, 103 Early Hints, ...): the final
        // one follows on the same connection.
        if (Status >= 100 && Status < 200) {
            ExpectStatus = true;
            return;
        }
        HeadersDone = true;
        for (const char* name : {"Connection", "Proxy-Connection"})
            if (const std::string* v = Header(name); v && SameText(Trim(*v), "close")) CloseAfter = true;

        const bool redirect = Header("Location") || (Status >= 300 && Status < 400 && Status != 304);
        if (redirect || Status < 200 || Status >= 300) {
            Refused = true;
            // 304 has no body; the transport knows and reads none.
            Body = Status == 304 ? TBody::bNone : TBody::bDiscard;
        } else {
            Body = Status == 204 ? TBody::bNone : TBody::bKeep;
        }
        if (Body == TBody::bNone) return;

        if (const std::string* te = Header("Transfer-Encoding"); te && Lower(*te).find("chunked") != std::string::npos) {
            // Each chunk begins its own work. The trailer shares what is
            // left of the head's allowance.
            Chunks.emplace(Client.MaxBodySize, std::size_t(std::max(Client.MaxLineLength, 1)),
                           std::int64_t(std::max(Client.MaxHeaderSize, 0)) - HeadBytes);
            return;
        }
        const std::int64_t length = ContentLength(Headers);
        if (length == 0) return;
        if (length > Client.MaxBodySize) throw EIdBodyTooLarge("Body too large: " + std::to_string(length) + " bytes");
        if (length > 0) {
            if (auto* memory = dynamic_cast<TMemoryStream*>(&Target); memory && Body == TBody::bKeep)
                memory->Reserve(memory->Position() + length);
            BeginWork(length);
        } else {
            BeginWork(0);  // read until the server closes
        }
    }

    void HeaderLine(std::string_view line)
    {
        LastData = Clock::now();
        HeadBytes += std::int64_t(line.size());
        if (HeadBytes > std::int64_t(std::max(Client.MaxHeaderSize, 0))) throw EIdHeaderTooLarge("Header too large");
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > std::size_t(std::max(Client.MaxLineLength, 0)))
            throw EIdMaxLineLengthExceeded("Maximum line length exceeded");
        if (ExpectStatus) {
            StatusLineRead(line);
        } else if (line.empty()) {
            BlockEnded();
        } else if (line.front() == ' ' || line.front() == '\t') {
            if (Headers.empty()) return;
            std::string& value = Headers.back().second;
            const std::string_view more = Trim(line);
            if (!value.empty() && !more.empty()) value += ' ';
            value += more;
        } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            Headers.emplace_back(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
        }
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
        if (Body == TBody::bKeep) Target.WriteBuffer(data, std::int64_t(size));
        WorkCount += std::int64_t(size);
        if (Client.OnWork) Client.OnWork(Client, TWorkMode::wmRead, std::int32_t(WorkCount));
    }

    void BodyPiece(const std::uint8_t* data, std::size_t size)
    {
        LastData = Clock::now();
        if (Body == TBody::bNone || size == 0) return;
        if (Chunks)
            Chunks->Feed(
                data, size, [this](std::int64_t chunkSize) { BeginWork(chunkSize); },
                [this](const std::uint8_t* d, std::size_t n) { TakeBody(d, n); });
        else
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

TIdHTTP::TIdHTTP()
{
    InitialiseTransport();
    FPool = std::make_unique<TConnectionPool>();
}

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
    else
        FPool->CloseConnections();
}

void TIdHTTP::MapToLoopback(const std::string& host, int port, int loopbackPort)
{
    const std::string from = host + ":" + std::to_string(port) + ":";
    std::erase_if(FConnectTo, [&](const std::string& m) { return m.starts_with(from); });
    FConnectTo.push_back(from + "127.0.0.1:" + std::to_string(loopbackPort));
    if (!FBusy) FPool->CloseConnections();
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
        : FMulti(client.FPool->Multi), FEasy(curl_easy_init(), curl_easy_cleanup)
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
        // work; the transport still finds the body's end itself.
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
        if (const CURLMcode added = curl_multi_add_handle(FMulti, easy); added != CURLM_OK)
            throw EIdException(curl_multi_strerror(added));
        FAttached = true;
    }
    ~TTransfer() { Finish(); }
    TTransfer(const TTransfer&) = delete;
    TTransfer& operator=(const TTransfer&) = delete;

    // Detaches the handle from the pool and releases it; the connection
    // stays in the pool when the transport thinks it reusable.
    void Finish()
    {
        if (FAttached) curl_multi_remove_handle(FMulti, FEasy.get());
        FAttached = false;
        FEasy.reset();
    }

    CURL* Easy() const { return FEasy.get(); }
    std::string ErrorText(CURLcode result) const
    {
        return FErrorText[0] ? std::string(FErrorText) : curl_easy_strerror(result);
    }

    bool Done = false;
    CURLcode Result = CURLE_OK;

private:
    // Declared in the order the transport needs them to outlive each other.
    TSlist FHeaders;
    TSlist FConnectTo;
    char FErrorText[CURL_ERROR_SIZE] = {};
    CURLM* FMulti;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> FEasy;
    bool FAttached = false;
};

// Drives the transfer until it is done, a callback parked an error, or the
// Get was cancelled; raises its own failures (no data for too long, the
// transport's pool failing).
void TIdHTTP::WaitForAnswer(TExchange& x, TTransfer& transfer)
{
    using std::chrono::duration_cast;
    CURLM* multi = FPool->Multi;
    Clock::time_point lastDispatch = Clock::now();
    Clock::time_point lastSeen = x.LastData;
    while (true) {
        int running = 0;
        if (const CURLMcode m = curl_multi_perform(multi, &running); m != CURLM_OK)
            throw EIdException(curl_multi_strerror(m));
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == transfer.Easy()) {
                transfer.Done = true;
                transfer.Result = message->data.result;
            }
        }
        if (transfer.Done || x.Error || FCancelled) return;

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
            if (const CURLMcode m = curl_multi_poll(multi, nullptr, 0, int(step.Wait.count()), nullptr); m != CURLM_OK)
                throw EIdException(curl_multi_strerror(m));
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

    const bool completed = transfer.Done && transfer.Result == CURLE_OK && !x.Error && !failure && !FCancelled;
    // A connection left in the middle of an answer cannot carry another.
    if (!completed || x.CloseAfter) FPool->CloseConnections();

    if (FCancelled) throw EIdOperationAborted("The request was abandoned");
    if (x.Error) std::rethrow_exception(x.Error);
    if (failure) std::rethrow_exception(failure);
    if (transfer.Result != CURLE_OK) throw EIdException(transfer.ErrorText(transfer.Result));
    if (x.Refused) throw EIdHTTPProtocolException(x.Status, x.StatusLine);
    if (!x.HeadersDone) throw EIdException("The answer ended before its headers");
}

}  // namespace platform
