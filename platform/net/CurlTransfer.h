// The HTTP client's use of libcurl: a pool that keeps the connection between
// requests, and one transfer on it that hands the answer's lines and body
// bytes to a THttpAnswer as they arrive.
//
// libcurl sends our header list in place of its own, follows no redirect,
// uses no proxy (whatever the environment says) and leaves a chunked body
// framed, so that every chunk begins its own work; it still finds the
// body's end itself, which THttpAnswer checks. Callbacks run inside libcurl
// and must not throw through it: an exception is parked (Error()) and the
// transfer ends.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/CurlLibrary.h"

namespace platform {

class THttpAnswer;

// The multi handle owns the connection cache, so a connection outlives the
// transfer that made it; dropping the handle closes every kept connection.
class TCurlConnectionPool {
public:
    TCurlConnectionPool();
    ~TCurlConnectionPool();
    TCurlConnectionPool(const TCurlConnectionPool&) = delete;
    TCurlConnectionPool& operator=(const TCurlConnectionPool&) = delete;

    void CloseConnections();
    CURLM* Multi() const { return FMulti; }

private:
    void Open();

    CURLM* FMulti = nullptr;
};

// A list of lines for the transport, released with the object.
class TCurlLines {
public:
    TCurlLines() = default;
    TCurlLines(const TCurlLines&) = delete;
    TCurlLines& operator=(const TCurlLines&) = delete;
    ~TCurlLines();

    void Append(const std::string& line);
    curl_slist* Get() const { return FList; }

private:
    curl_slist* FList = nullptr;
};

struct TCurlTransferSettings {
    bool Http10 = false;  // the request line names HTTP/1.0
    std::int32_t ConnectTimeout = 120000;  // milliseconds
    std::int32_t KeepAliveIdle = 60;       // seconds
    std::int32_t KeepAliveInterval = 10;   // seconds
    std::int32_t RecvBufferSize = 32768;   // clamped to what libcurl takes
    std::vector<std::string> ConnectTo;    // host:port:address:port
};

// One transfer, attached to the pool for as long as it lives (or until
// Finish).
class TCurlTransfer {
public:
    using Clock = std::chrono::steady_clock;

    TCurlTransfer(TCurlConnectionPool& pool, THttpAnswer& answer, const std::string& url,
                  const std::vector<std::string>& headers, const TCurlTransferSettings& settings);
    ~TCurlTransfer() { Finish(); }
    TCurlTransfer(const TCurlTransfer&) = delete;
    TCurlTransfer& operator=(const TCurlTransfer&) = delete;

    // Lets the transport do what it can without waiting; true once the
    // transfer is done (Result() tells how). Raises EIdException when the
    // pool itself fails.
    bool Perform();
    // Waits at most ms for the connection to have something to do.
    void Wait(std::chrono::milliseconds ms);
    // Detaches the handle from the pool and releases it; the connection
    // stays in the pool when the transport thinks it reusable.
    void Finish();

    bool Done() const { return FDone; }
    CURLcode Result() const { return FResult; }
    std::string ErrorText() const;
    // What a callback raised; the transfer ended there.
    std::exception_ptr Error() const { return FError; }
    // The connection is made (or reused): from here on, waits are waits
    // for data.
    bool Connected() const { return FConnected; }
    // When data last arrived, or the connection was made, or the transfer
    // began.
    Clock::time_point LastData() const { return FLastData; }

private:
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnConnected(void* self, char*, char*, int, int);

    THttpAnswer& FAnswer;
    Clock::time_point FLastData = Clock::now();
    bool FConnected = false;
    std::exception_ptr FError;
    bool FDone = false;
    CURLcode FResult = CURLE_OK;

    // Declared in the order the transport needs them to outlive each other.
    TCurlLines FHeaders;
    TCurlLines FConnectTo;
    char FErrorText[CURL_ERROR_SIZE] = {};
    CURLM* FMulti;
    std::unique_ptr<CURL, decltype(TCurlApi::easy_cleanup)> FEasy;
    bool FAttached = false;
};

}  // namespace platform
