/*
 * Runs HTTP requests through libcurl's multi interface, keeping connections in a pool that
 * outlasts single transfers. Constructing a transfer sets up an easy handle and attaches it to the
 * pool's multi handle; the caller then alternates Perform and Wait until Perform returns true. The
 * callbacks run inside Perform, pass header lines and body bytes to the answer and stamp the time
 * of the latest data. Finish must come before the pool closes its handle, because the transfer
 * holds a copy of that pointer.
 */
#include "platform/net/CurlTransfer.h"

#include <algorithm>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/net/Exceptions.h"
#include "platform/net/HttpAnswer.h"

namespace platform {

namespace {

// easy_setopt is variadic, so the value arrives exactly as the type T deduced here. Numeric
// options are read as long, hence the 1L literals and long(...) casts at the calls.
template <typename T>
void SetOption(CURL* easy, CURLoption option, T value)
{
    const CURLcode result = Curl().easy_setopt(easy, option, value);
    if (result != CURLE_OK)
        throw EIdException(std::string("The HTTP transport refused a setting: ") + Curl().easy_strerror(result));
}

}  // namespace

TCurlConnectionPool::TCurlConnectionPool() { Open(); }

TCurlConnectionPool::~TCurlConnectionPool()
{
    // Null when CloseConnections could not reopen. A non-null handle also means Curl() has
    // succeeded before, so it cannot throw out of this destructor.
    if (FMulti) Curl().multi_cleanup(FMulti);
}

void TCurlConnectionPool::CloseConnections()
{
    Curl().multi_cleanup(FMulti);
    // Cleared before Open, which may throw: the destructor would otherwise clean up the same
    // handle twice.
    FMulti = nullptr;
    Open();
}

void TCurlConnectionPool::Open()
{
    FMulti = Curl().multi_init();
    if (!FMulti) throw EOutOfResources(SOutOfResources);
    // One request at a time never needs a second kept connection.
    Curl().multi_setopt(FMulti, CURLMOPT_MAXCONNECTS, 1L);
}

TCurlLines::~TCurlLines()
{
    if (FList) Curl().slist_free_all(FList);
}

void TCurlLines::Append(const std::string& line)
{
    curl_slist* grown = Curl().slist_append(FList, line.c_str());
    // On failure slist_append returns null and leaves the old list intact, so FList is overwritten
    // only after this check and the destructor can still free it.
    if (!grown) throw EOutOfResources(SOutOfResources);
    FList = grown;
}

TCurlTransfer::TCurlTransfer(TCurlConnectionPool& pool, THttpAnswer& answer, const std::string& url,
                             const std::vector<std::string>& headers, const TCurlTransferSettings& settings)
    : FAnswer(answer), FMulti(pool.Multi()), FEasy(Curl().easy_init(), Curl().easy_cleanup)
{
    if (!FEasy) throw EOutOfResources(SOutOfResources);
    for (const std::string& line : headers) FHeaders.Append(line);
    for (const std::string& mapping : settings.ConnectTo) FConnectTo.Append(mapping);
    CURL* easy = FEasy.get();
    SetOption(easy, CURLOPT_ERRORBUFFER, FErrorText);
    SetOption(easy, CURLOPT_URL, url.c_str());
    SetOption(easy, CURLOPT_PROTOCOLS_STR, "http");
    SetOption(easy, CURLOPT_PROXY, "");  // direct, whatever the environment says
    SetOption(easy, CURLOPT_HTTP_VERSION, long(settings.Http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
    SetOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
    SetOption(easy, CURLOPT_NOSIGNAL, 1L);
    // Without it a name lookup that hangs holds the cleanup of the handle.
    SetOption(easy, CURLOPT_QUICK_EXIT, 1L);
    // The raw chunked stream reaches the answer so that every chunk begins
    // its own work; the transport still finds the body's end itself, which
    // must be where the answer finds it.
    SetOption(easy, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    // libcurl keeps the list pointer without copying the lines, so FHeaders must outlive the easy
    // handle; FConnectTo likewise.
    SetOption(easy, CURLOPT_HTTPHEADER, FHeaders.Get());
    if (FConnectTo.Get()) SetOption(easy, CURLOPT_CONNECT_TO, FConnectTo.Get());
    // libcurl reads 0 as its own default of 300 seconds, so a setting of 0 or less becomes 1 ms
    // instead.
    SetOption(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(settings.ConnectTimeout, 1)));
    SetOption(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    SetOption(easy, CURLOPT_TCP_KEEPIDLE, long(std::max(settings.KeepAliveIdle, 1)));
    SetOption(easy, CURLOPT_TCP_KEEPINTVL, long(std::max(settings.KeepAliveInterval, 1)));
    SetOption(easy, CURLOPT_BUFFERSIZE, long(std::clamp(settings.RecvBufferSize, 1024, CURL_MAX_READ_SIZE)));
    SetOption(easy, CURLOPT_HEADERFUNCTION, &TCurlTransfer::OnHeader);
    SetOption(easy, CURLOPT_HEADERDATA, this);
    SetOption(easy, CURLOPT_WRITEFUNCTION, &TCurlTransfer::OnBody);
    SetOption(easy, CURLOPT_WRITEDATA, this);
    SetOption(easy, CURLOPT_PREREQFUNCTION, &TCurlTransfer::OnConnected);
    SetOption(easy, CURLOPT_PREREQDATA, this);
    if (const CURLMcode added = Curl().multi_add_handle(FMulti, easy); added != CURLM_OK)
        throw EIdException(Curl().multi_strerror(added));
    FAttached = true;
}

bool TCurlTransfer::Perform()
{
    int running = 0;
    if (const CURLMcode m = Curl().multi_perform(FMulti, &running); m != CURLM_OK)
        throw EIdException(Curl().multi_strerror(m));
    int queued = 0;
    // Completion is judged by the handle's DONE message, not by the running count. A failed
    // transfer also ends here with true, its code in FResult; the code is copied because the
    // message does not survive the handle's removal.
    while (CURLMsg* message = Curl().multi_info_read(FMulti, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == FEasy.get()) {
            FDone = true;
            FResult = message->data.result;
        }
    }
    return FDone;
}

void TCurlTransfer::Wait(std::chrono::milliseconds ms)
{
    if (const CURLMcode m = Curl().multi_poll(FMulti, nullptr, 0, int(ms.count()), nullptr); m != CURLM_OK)
        throw EIdException(Curl().multi_strerror(m));
}

void TCurlTransfer::Finish()
{
    // libcurl wants the handle out of the multi before its cleanup. A second call, such as the
    // destructor's after an explicit Finish, does nothing.
    if (FAttached) Curl().multi_remove_handle(FMulti, FEasy.get());
    FAttached = false;
    FEasy.reset();
}

std::string TCurlTransfer::ErrorText() const
{
    return FErrorText[0] ? std::string(FErrorText) : Curl().easy_strerror(FResult);
}

std::size_t TCurlTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& t = *static_cast<TCurlTransfer*>(self);
    t.FLastData = Clock::now();
    try {
        t.FAnswer.HeaderLine(std::string_view(data, size * count));
        return size * count;
    } catch (...) {
        // Returning 0 for a non-empty line makes libcurl end the transfer with a write error; the
        // real cause is in FError.
        t.FError = std::current_exception();
        return 0;
    }
}

std::size_t TCurlTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& t = *static_cast<TCurlTransfer*>(self);
    t.FLastData = Clock::now();
    try {
        t.FAnswer.BodyPiece(reinterpret_cast<const std::uint8_t*>(data), size * count);
        return size * count;
    } catch (...) {
        t.FError = std::current_exception();
        return 0;
    }
}

int TCurlTransfer::OnConnected(void* self, char*, char*, int, int)
{
    auto& t = *static_cast<TCurlTransfer*>(self);
    t.FConnected = true;
    // Restarts the clock, so time spent connecting does not count as waiting for data.
    t.FLastData = Clock::now();
    return CURL_PREREQFUNC_OK;
}

}  // namespace platform
