#include "platform/net/HttpClient.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <utility>

#include "platform/net/AntiFreeze.h"
#include "platform/net/CookieManager.h"
#include "platform/net/CurlTransfer.h"
#include "platform/net/HttpAnswer.h"
#include "platform/net/UrlParts.h"
#include "platform/net/WaitStep.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// While the connection is being made there is no data to wait for; the
// window is serviced at this fixed pace instead.
constexpr std::int32_t ConnectSlice = 125;

}  // namespace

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

TCurlConnectionPool& TIdHTTP::Pool()
{
    if (!FPool) FPool = std::make_unique<TCurlConnectionPool>();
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

// Drives the transfer until it is done, a callback parked an error, or the
// Get was cancelled; raises its own failures (no data for too long, the
// transport's pool failing).
void TIdHTTP::WaitForAnswer(const THttpAnswer& answer, TCurlTransfer& transfer)
{
    using std::chrono::duration_cast;
    Clock::time_point lastDispatch = Clock::now();
    Clock::time_point lastSeen = transfer.LastData();
    while (true) {
        if (transfer.Perform() || transfer.Error() || FCancelled) return;
        // The transport ends a transfer in the same step that hands over its
        // last byte; one still running past the body's end reads the answer
        // another way than its framing says.
        if (answer.BodyEnded()) throw EIdInvalidFraming("The transport reads past the body's end");

        if (transfer.LastData() != lastSeen) {
            lastSeen = transfer.LastData();
            TIdAntiFreeze::DoProcess(false);
            if (FCancelled) return;
        }
        std::int32_t limit = 0;
        if (transfer.Connected()) limit = answer.Body() == THttpAnswer::TBody::bDiscard ? DiscardTimeOut : ReadTimeout;
        const Milliseconds slice(transfer.Connected() ? TIdAntiFreeze::SliceLength() : ConnectSlice);
        const Clock::time_point now = Clock::now();
        const TWaitStep step = NextWaitStep(duration_cast<Milliseconds>(now - transfer.LastData()),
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
            transfer.Wait(step.Wait);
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

    const TUrlParts parts = SplitUrl(url);
    const THttpAnswer::TLimits limits{std::size_t(std::max(MaxLineLength, 0)),
                                      std::int64_t(std::max(MaxHeaderSize, 0)), MaxBodySize};
    THttpAnswer::TEvents events;
    events.StatusRead = [this](std::int32_t status) { FResponseCode = status; };
    events.Cookies = [this]() -> TIdCookieStore* { return AllowCookies ? &AnswerCookies() : nullptr; };
    events.WorkBegin = [this](std::int64_t count) {
        if (OnWorkBegin) OnWorkBegin(*this, TWorkMode::wmRead, std::int32_t(count));
    };
    events.Work = [this](std::int64_t count) {
        if (OnWork) OnWork(*this, TWorkMode::wmRead, std::int32_t(count));
    };
    THttpAnswer answer(limits, target, parts, std::move(events));

    TCurlTransferSettings settings;
    settings.Http10 = ProtocolVersion == TIdHTTPProtocolVersion::pv1_0;
    settings.ConnectTimeout = ConnectTimeout;
    settings.KeepAliveIdle = KeepAliveIdle;
    settings.KeepAliveInterval = KeepAliveInterval;
    settings.RecvBufferSize = RecvBufferSize;
    settings.ConnectTo = FConnectTo;
    TCurlTransfer transfer(Pool(), answer, url, RequestHeaders(parts.Host, parts.Port, parts.Path), settings);

    std::exception_ptr failure;
    try {
        WaitForAnswer(answer, transfer);
    } catch (...) {
        failure = std::current_exception();
    }
    transfer.Finish();
    const bool transported = transfer.Done() && transfer.Result() == CURLE_OK;
    if (!failure && !transfer.Error() && !FCancelled && transported) {
        try {
            answer.CheckBodyEnd();
        } catch (...) {
            failure = std::current_exception();
        }
    }

    const bool completed = transported && !transfer.Error() && !failure && !FCancelled;
    // A connection left in the middle of an answer cannot carry another.
    if (!completed || answer.CloseAfter()) Pool().CloseConnections();

    if (FCancelled) throw EIdOperationAborted("The request was abandoned");
    if (transfer.Error()) std::rethrow_exception(transfer.Error());
    if (failure) std::rethrow_exception(failure);
    if (transfer.Result() != CURLE_OK) throw EIdException(transfer.ErrorText());
    if (answer.Refused()) throw EIdHTTPProtocolException(answer.Status(), answer.StatusLine());
    if (!answer.HeadersDone()) throw EIdException("The answer ended before its headers");
}

}  // namespace platform
