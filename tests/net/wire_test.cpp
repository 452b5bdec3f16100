// The client against a raw loopback server: what reaches the wire, and how
// each kind of answer ends (result, body kept, progress events, connections).
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/HttpClient.h"
#include "support/Compress.h"
#include "support/RawServer.h"

#ifndef _WIN32
#include <netinet/tcp.h>
#endif

using platform::TIdHTTP;
using platform::TMemoryStream;
using testing_support::TRawServer;

namespace {

// Sets (value not null) or removes an environment variable.
void SetEnvironment(const char* name, const char* value)
{
#ifdef _WIN32
    ::_putenv_s(name, value ? value : "");
#else
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}

constexpr const char* Host = "informer.meteo-velmirsk.ru";
constexpr const char* Url = "http://informer.meteo-velmirsk.ru/velmirsk/4.png";

std::string ExpectedRequest(const std::string& cookie, const std::string& host = Host)
{
    std::string r = "GET /velmirsk/4.png HTTP/1.1\r\n"
                    "Content-Type: text/html\r\n"
                    "Host: " + host + "\r\n"
                    "Accept: text/html, */*\r\n"
                    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    if (!cookie.empty()) r += "Cookie: " + cookie + "\r\n";
    return r + "\r\n";
}

struct TEvent {
    bool Begin;
    int Count;
};

struct TRecorder {
    std::vector<TEvent> Events;
    void Attach(TIdHTTP& client)
    {
        client.OnWorkBegin = [this](TIdHTTP&, platform::TWorkMode, std::int32_t n) { Events.push_back({true, n}); };
        client.OnWork = [this](TIdHTTP&, platform::TWorkMode, std::int32_t n) { Events.push_back({false, n}); };
    }
};

// Each begin is followed by running counts that grow in steps of at most
// 32768 and end at the segment's final count.
void ExpectWork(const std::vector<TEvent>& events, const std::vector<std::pair<int, int>>& segments)
{
    std::size_t at = 0;
    for (const auto& [begin, last] : segments) {
        ASSERT_LT(at, events.size()) << "missing begin " << begin;
        EXPECT_TRUE(events[at].Begin);
        EXPECT_EQ(events[at].Count, begin);
        ++at;
        int previous = 0;
        while (at < events.size() && !events[at].Begin) {
            EXPECT_GT(events[at].Count, previous);
            EXPECT_LE(events[at].Count - previous, 32768);
            previous = events[at].Count;
            ++at;
        }
        EXPECT_EQ(previous, last) << "after begin " << begin;
    }
    EXPECT_EQ(at, events.size()) << "unexpected events";
}

std::string Answer200(const std::string& body, const std::string& extra = "")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::string HexSize(std::size_t n)
{
    char text[20];
    return std::string(text, std::to_chars(text, text + sizeof text, n, 16).ptr);
}

std::string Pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7) % 26);
    return s;
}

std::string HeaderLineOf(std::size_t length)  // "X-Pad: ppp..." of exactly length characters
{
    return "X-Pad: " + std::string(length - 7, 'p') + "\r\n";
}

// Header lines "NAME: ttt..." of 1000 bytes each, at least size bytes in all.
std::string ManyLines(const std::string& name, std::size_t size)
{
    const std::string line = name + ": " + std::string(1000 - name.size() - 4, 't') + "\r\n";
    std::string lines;
    while (lines.size() < size) lines += line;
    return lines;
}

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string ManyCookies(int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "Set-Cookie: c" + std::to_string(i) + "=1\r\n";
    return lines;
}

std::string LatestCookies(int count, int kept)
{
    std::string pairs;
    for (int i = count - kept; i < count; ++i) pairs += (pairs.empty() ? "c" : "; c") + std::to_string(i) + "=1";
    return pairs;
}

struct TGet {
    std::string Cookie;  // the "Cookie" value the request must carry; empty: none
    const char* Error;   // class of the expected failure; nullptr: success
    std::string Body;    // kept on success
    std::vector<std::pair<int, int>> Work;
    int Connection;      // index of the connection that carries the request
};

struct TWireCase {
    std::string Name;
    std::vector<TRawServer::Answer> Script;
    std::vector<TGet> Gets;
    std::function<void(TIdHTTP&)> Setup = nullptr;
};

const std::string Chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

std::vector<TWireCase> Cases()
{
    const std::string big = Pattern(100000);
    const std::string truncated = Pattern(1000);
    return {
        {"first request, then the cookie it set on the kept connection",
         {TRawServer::Whole(Answer200("hello", "Set-Cookie: session=abc; Path=/velmirsk/\r\n")),
          TRawServer::Whole(Answer200("again"))},
         {{"", nullptr, "hello", {{5, 5}}, 0}, {"session=abc", nullptr, "again", {{5, 5}}, 0}}},
        {"cookie rules: value, domain, path, secure, expiry, order",
         {TRawServer::Whole(Answer200("1",
                                      "Set-Cookie: a=1; Path=/\r\n"
                                      "Set-Cookie: b=2; Path=/velmirsk/\r\n"
                                      "set-cookie: s=3; Secure\r\n"
                                      "Set-Cookie: e=; Path=/\r\n"
                                      "Set-Cookie: old=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT\r\n"
                                      "Set-Cookie: other=1; Domain=example.org\r\n"
                                      "Set-Cookie: deep=1; Path=/velmirsk/x/\r\n"
                                      "Set-Cookie2: c=3; Version=1; Path=/vel\r\n")),
          TRawServer::Whole(Answer200("2"))},
         {{"", nullptr, "1", {{1, 1}}, 0}, {"b=2; c=3; a=1", nullptr, "2", {{1, 1}}, 0}}},
        {"a new connection after Connection: close",
         {TRawServer::Whole(Answer200("one", "Connection: close\r\n"), true), TRawServer::Whole(Answer200("two"))},
         {{"", nullptr, "one", {{3, 3}}, 0}, {"", nullptr, "two", {{3, 3}}, 1}}},
        {"a new connection after Proxy-Connection: close, though the server keeps it",
         {TRawServer::Whole(Answer200("one", "Proxy-Connection: close\r\n")), TRawServer::Whole(Answer200("two"))},
         {{"", nullptr, "one", {{3, 3}}, 0}, {"", nullptr, "two", {{3, 3}}, 1}}},
        {"a new HTTP/1.1 connection after an HTTP/1.0 keep-alive answer",
         {TRawServer::Whole("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\none"),
          TRawServer::Whole(Answer200("two"))},
         {{"", nullptr, "one", {{3, 3}}, 0}, {"", nullptr, "two", {{3, 3}}, 1}}},
        {"100 block skipped, its cookie taken",
         {TRawServer::Whole("HTTP/1.1 100 Continue\r\nSet-Cookie: early=1\r\n\r\n" + Answer200("abc")),
          TRawServer::Whole(Answer200("d"))},
         {{"", nullptr, "abc", {{3, 3}}, 0}, {"early=1", nullptr, "d", {{1, 1}}, 0}}},
        {"204 succeeds with nothing and no events",
         {TRawServer::Whole("HTTP/1.1 204 No Content\r\n\r\n")},
         {{"", nullptr, "", {}, 0}}},
        {"404: error body read with progress, then the connection carries on",
         {TRawServer::Whole("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"),
          TRawServer::Whole(Answer200("ok"))},
         {{"", "EIdHTTPProtocolException", "", {{9, 9}}, 0}, {"", nullptr, "ok", {{2, 2}}, 0}}},
        {"304 fails without a body",
         {TRawServer::Whole("HTTP/1.1 304 Not Modified\r\n\r\n")},
         {{"", "EIdHTTPProtocolException", "", {}, 0}}},
        {"302 with Location is not followed",
         {TRawServer::Whole("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 4\r\n\r\nmove")},
         {{"", "EIdHTTPProtocolException", "", {{4, 4}}, 0}}},
        {"200 with Location is a redirect too",
         {TRawServer::Whole(Answer200("body", "Location: /elsewhere\r\n"))},
         {{"", "EIdHTTPProtocolException", "", {{4, 4}}, 0}}},
        {"a body that ends before its Content-Length fails",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + truncated, true),
          TRawServer::Whole(Answer200("next"))},
         {{"", "EIdException", "", {{5000, 1000}}, 0}, {"", nullptr, "next", {{4, 4}}, 1}}},
        {"a body read until the server closes begins at 0",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\n\r\nabcdefg", true)},
         {{"", nullptr, "abcdefg", {{0, 7}}, 0}}},
        {"three chunks, each its own work, and the connection kept",
         {TRawServer::Answer{{{Chunked + "a\r\n0123456789\r\n", 0},
                              {"14\r\n" + std::string(20, 'x') + "\r\n", 20},
                              {"5;name=value\r\nabcde\r\n0\r\nX-Trailer: 1\r\n\r\n", 20}},
                             false},
          TRawServer::Whole(Answer200("!"))},
         {{"", nullptr, "0123456789" + std::string(20, 'x') + "abcde", {{10, 10}, {20, 20}, {5, 5}}, 0},
          {"", nullptr, "!", {{1, 1}}, 0}}},
        {"chunked with a Content-Length is read as chunked, and its connection closed",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n"
                            "5\r\nhello\r\n0\r\n\r\n"),
          TRawServer::Whole(Answer200("next"))},
         {{"", nullptr, "hello", {{5, 5}}, 0}, {"", nullptr, "next", {{4, 4}}, 1}}},
        {"chunked in any case, blanks around it, on a kept connection",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\nTransfer-Encoding:  ChunKed \r\n\r\n5\r\nhello\r\n0\r\n\r\n"),
          TRawServer::Whole(Answer200("next"))},
         {{"", nullptr, "hello", {{5, 5}}, 0}, {"", nullptr, "next", {{4, 4}}, 0}}},
        {"bytes after the last chunk: the body kept, the connection closed",
         {TRawServer::Whole(Chunked + "5\r\nhello\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n"), TRawServer::Whole(Answer200("next"))},
         {{"", nullptr, "hello", {{5, 5}}, 0}, {"", nullptr, "next", {{4, 4}}, 1}}},
        {"a chunked body cut in the middle of a chunk fails",
         {TRawServer::Whole(Chunked + "10\r\nonly-half", true)},
         {{"", "EIdException", "", {{16, 9}}, 0}}},
        {"100000 bytes in pieces: one begin, steps of at most 32768",
         {TRawServer::Answer{{{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + big.substr(0, 1000), 0},
                              {big.substr(1000, 60000), 10},
                              {big.substr(61000), 10}},
                             false}},
         {{"", nullptr, big, {{100000, 100000}}, 0}}},
        {"a header line of 16384 characters passes, one of 16385 fails",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\n" + HeaderLineOf(16384) + "Content-Length: 1\r\n\r\n1"),
          TRawServer::Whole("HTTP/1.1 200 OK\r\n" + HeaderLineOf(16385) + "Content-Length: 1\r\n\r\n1")},
         {{"", nullptr, "1", {{1, 1}}, 0}, {"", "EIdMaxLineLengthExceeded", "", {}, 0}}},
        {"a folded header value is joined to its line",
         {TRawServer::Whole(Answer200("a", "Set-Cookie: fold=\r\n\t yes; Path=/\r\n")), TRawServer::Whole(Answer200("b"))},
         {{"", nullptr, "a", {{1, 1}}, 0}, {"fold=yes", nullptr, "b", {{1, 1}}, 0}}},
        {"a Content-Length above 64 MiB fails before any body is read",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\nxxxx")},
         {{"", "EIdBodyTooLarge", "", {}, 0}}},
        {"a body that grows past the limit fails",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\n\r\n" + Pattern(3000), true)},
         {{"", "EIdBodyTooLarge", "", {{0, -1}}, 0}},
         [](TIdHTTP& client) { client.MaxBodySize = 2048; }},
        {"an error body that stalls fails after the discard limit",
         {TRawServer::Answer{{{"HTTP/1.1 500 Oops\r\nContent-Length: 10\r\n\r\n12345", 0}, {"67890", 10000}}, false}},
         {{"", "EIdReadTimeout", "", {{10, 5}}, 0}},
         [](TIdHTTP& client) { client.DiscardTimeOut = 300; }},
        {"a status line that is no HTTP status fails",
         {TRawServer::Whole("HELLO THERE\r\n\r\n", true)},
         {{"", "EIdException", "", {}, 0}}},
        {"interim answers other than 100 are skipped too, their cookies taken",
         {TRawServer::Whole("HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\nSet-Cookie: hint=1\r\n\r\n"
                            "HTTP/1.1 102 Processing\r\n\r\n" + Answer200("abc")),
          TRawServer::Whole(Answer200("d"))},
         {{"", nullptr, "abc", {{3, 3}}, 0}, {"hint=1", nullptr, "d", {{1, 1}}, 0}}},
        {"101 without a request to switch fails",
         {TRawServer::Whole("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n" + Answer200("abc"), true)},
         {{"", "EIdHTTPProtocolException", "", {}, 0}}},
        {"leading zeros of a chunk size do not count towards its limit",
         {TRawServer::Whole(Chunked + "0000000000001cbf\r\n" + Pattern(0x1cbf) + "\r\n0\r\n\r\n")},
         {{"", nullptr, Pattern(0x1cbf), {{0x1cbf, 0x1cbf}}, 0}}},
        {"trailer lines without end fail at the head's bound",
         {TRawServer::Whole(Chunked + "3\r\nabc\r\n0\r\n" + ManyLines("X-Trailer", 300 * 1024) + "\r\n", true)},
         {{"", "EIdHeaderTooLarge", "", {{3, 3}}, 0}}},
        {"a header block above 256 KiB fails",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\n" + ManyLines("X-Pad", 256 * 1024) + "Content-Length: 1\r\n\r\n1", true)},
         {{"", "EIdHeaderTooLarge", "", {}, 0}}},
        {"interim blocks count against the same bound",
         {TRawServer::Whole(Repeat("HTTP/1.1 103 Early Hints\r\n" + ManyLines("Link", 10000) + "\r\n", 30) +
                            Answer200("abc"), true)},
         {{"", "EIdHeaderTooLarge", "", {}, 0}}},
        {"10,000 cookies in one answer: the next request carries the 50 latest",
         {TRawServer::Whole(Answer200("a", ManyCookies(10000))), TRawServer::Whole(Answer200("b"))},
         {{"", nullptr, "a", {{1, 1}}, 0}, {LatestCookies(10000, 50), nullptr, "b", {{1, 1}}, 0}}},
    };
}

// Content-Length values: digits only, a list only of equal values. Every
// refused answer fails before its body and stores nothing.
std::vector<TWireCase> ContentLengthCases()
{
    struct TLength {
        const char* Name;
        const char* Header;  // the header lines that frame a body of 100 bytes, then close
        const char* Error;
    };
    const std::vector<TLength> lengths = {
        {"Content-Length with an exponent", "Content-Length: 1e20\r\n", "EIdInvalidFraming"},
        {"Content-Length with letters after its digits", "Content-Length: 5abc\r\n", "EIdInvalidFraming"},
        {"Content-Length in hexadecimal", "Content-Length: 0x10\r\n", "EIdInvalidFraming"},
        {"Content-Length with a plus sign", "Content-Length: +10\r\n", "EIdInvalidFraming"},
        // The transport refuses these two itself, before the head ends.
        {"Content-Length negative", "Content-Length: -1\r\n", "EIdException"},
        {"Content-Length empty", "Content-Length: \r\n", "EIdException"},
        {"Content-Length of two unequal values", "Content-Length: 10, 20\r\n", "EIdInvalidFraming"},
        {"Content-Length on two unequal lines", "Content-Length: 10\r\nContent-Length: 20\r\n", "EIdInvalidFraming"},
        {"Content-Length of two equal values", "Content-Length: 10, 10\r\n", nullptr},
        {"Content-Length on two equal lines", "Content-Length: 10\r\ncontent-length: 10\r\n", nullptr},
        {"Content-Length with leading zeros and blanks", "Content-Length:  0010 \r\n", nullptr},
    };
    std::vector<TWireCase> cases;
    const std::string body = Pattern(100);
    for (const TLength& l : lengths) {
        TGet get{"", l.Error, body.substr(0, 10), {}, 0};
        if (!l.Error) get.Work = {{10, 10}};
        cases.push_back({l.Name, {TRawServer::Whole("HTTP/1.1 200 OK\r\n" + std::string(l.Header) + "\r\n" + body, true)},
                         {get}});
    }
    return cases;
}

// Content-Encoding: gzip, x-gzip and deflate (zlib or raw) are kept
// decoded, while progress counts the bytes as they came; any other coding
// or a list fails at the head and stores nothing, as does coded data that is
// corrupt or cut. The decoded body has the body limit.
std::vector<TWireCase> ContentCodingCases()
{
    using testing_support::Compress;
    using testing_support::TCodedForm;
    const std::string body = Pattern(100000);
    const std::string gzip = Compress(body, TCodedForm::cfGzip);
    const int coded = int(gzip.size());
    const auto coding = [](const std::string& name) { return "Content-Encoding: " + name + "\r\n"; };
    const auto answer = [&](const std::string& bytes, const std::string& name) {
        return TRawServer::Whole(Answer200(bytes, coding(name)));
    };
    const auto decoded = [&](const std::string& name, const std::string& form, const std::string& bytes) {
        return TWireCase{"Content-Encoding " + name + form + " decoded on a kept connection",
                         {answer(bytes, name), TRawServer::Whole(Answer200("next"))},
                         {{"", nullptr, body, {{int(bytes.size()), int(bytes.size())}}, 0},
                          {"", nullptr, "next", {{4, 4}}, 0}}};
    };
    const auto refused = [&](const char* name, const std::string& head) {
        return TWireCase{name,
                         {TRawServer::Whole("HTTP/1.1 200 OK\r\n" + head + "Content-Length: 5\r\n\r\nbrbrb"),
                          TRawServer::Whole(Answer200("next"))},
                         {{"", "EIdContentEncoding", "", {}, 0}, {"", nullptr, "next", {{4, 4}}, 1}}};
    };
    const std::string fits = Compress(Pattern(50000), TCodedForm::cfGzip);
    const std::string bomb = Compress(std::string(50001, '\0'), TCodedForm::cfGzip);
    const std::size_t half = gzip.size() / 2;
    std::vector<TWireCase> cases = {
        decoded("gzip", "", gzip),
        decoded("x-gzip", "", gzip),
        decoded("deflate", " as a zlib stream", Compress(body, TCodedForm::cfZlib)),
        decoded("deflate", " as raw data", Compress(body, TCodedForm::cfRaw)),
        decoded("identity", "", body),
        {"chunked and gzip: each chunk its own work",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + coding("gzip") + "\r\n" +
                            HexSize(half) + "\r\n" + gzip.substr(0, half) + "\r\n" + HexSize(gzip.size() - half) +
                            "\r\n" + gzip.substr(half) + "\r\n0\r\n\r\n")},
         {{"", nullptr, body, {{int(half), int(half)}, {coded - int(half), coded - int(half)}}, 0}}},
        {"gzip until the close",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\n" + coding("gzip") + "\r\n" + gzip, true)},
         {{"", nullptr, body, {{0, coded}}, 0}}},
        {"gzip cut by the close fails",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\n" + coding("gzip") + "\r\n" + gzip.substr(0, half), true)},
         {{"", "EIdContentEncoding", "", {{0, int(half)}}, 0}}},
        {"corrupt gzip fails", {answer(body.substr(0, 100), "gzip")},
         {{"", "EIdContentEncoding", "", {{100, -1}}, 0}}},
        refused("Content-Encoding br fails at the head", coding("br")),
        refused("Content-Encoding compress fails at the head", coding("compress")),
        refused("Content-Encoding gzip, gzip fails at the head", coding("gzip, gzip")),
        refused("Content-Encoding gzip, identity fails at the head", coding("gzip, identity")),
        refused("Content-Encoding on two lines fails at the head", coding("gzip") + coding("gzip")),
        {"the coding of an error body is not judged",
         {TRawServer::Whole("HTTP/1.1 404 Not Found\r\n" + coding("br") + "Content-Length: 9\r\n\r\nnot found"),
          TRawServer::Whole(Answer200("ok"))},
         {{"", "EIdHTTPProtocolException", "", {{9, 9}}, 0}, {"", nullptr, "ok", {{2, 2}}, 0}}},
        {"gzip decoded to the body limit is kept, one byte more fails",
         {answer(fits, "gzip"), answer(bomb, "gzip")},
         {{"", nullptr, Pattern(50000), {{int(fits.size()), int(fits.size())}}, 0},
          {"", "EIdBodyTooLarge", "", {{int(bomb.size()), -1}}, 0}},
         [](TIdHTTP& client) { client.MaxBodySize = 50000; }},
    };
    return cases;
}

std::vector<TWireCase> AllCases()
{
    std::vector<TWireCase> all = Cases();
    for (TWireCase& c : ContentLengthCases()) all.push_back(std::move(c));
    for (TWireCase& c : ContentCodingCases()) all.push_back(std::move(c));
    return all;
}

// A case's text as a test name: letters and digits kept, every run of
// anything else one underscore.
std::string TestName(std::string_view text)
{
    std::string name;
    bool gap = false;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !name.empty()) name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

std::string WireCaseName(const ::testing::TestParamInfo<std::size_t>& info)
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const TWireCase& c : AllCases()) all.push_back(TestName(c.Name));
        return all;
    }();
    return names[info.param];
}

class WireTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WireTest, AnswersEndAsExpected)
{
    TWireCase c = AllCases()[GetParam()];
    SCOPED_TRACE(c.Name);
    TRawServer server(c.Script);
    TIdHTTP client;
    if (c.Setup) c.Setup(client);
    client.MapToLoopback(Host, 80, server.Port());

    for (std::size_t i = 0; i < c.Gets.size(); ++i) {
        const TGet& get = c.Gets[i];
        SCOPED_TRACE("get " + std::to_string(i));
        TRecorder recorder;
        recorder.Attach(client);
        TMemoryStream buffer;
        std::string error;
        try {
            client.Get(Url, buffer);
        } catch (const platform::Exception& e) {
            error = e.ClassName();
        }
        if (get.Error) {
            EXPECT_EQ(error, get.Error);
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Memory()), std::size_t(buffer.Size())), get.Body);
        }
        // A growing body's last count is wherever the limit struck.
        if (!get.Work.empty() && get.Work.back().second < 0) {
            ASSERT_FALSE(recorder.Events.empty());
            recorder.Events.erase(recorder.Events.begin() + 1, recorder.Events.end());
            ExpectWork(recorder.Events, {{get.Work.back().first, 0}});
        } else {
            ExpectWork(recorder.Events, get.Work);
        }

        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), i + 1);
        EXPECT_EQ(requests[i].Bytes, ExpectedRequest(get.Cookie));
        EXPECT_EQ(requests[i].Connection, get.Connection);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, WireTest, ::testing::Range<std::size_t>(0, AllCases().size()), WireCaseName);

// Heads whose framing the transport could read another way than we do. The
// server sends a whole chunked body and then keeps the connection open: each
// must fail at its head, keep nothing, and leave the next Get a new
// connection. A client that waited for more would end with EIdReadTimeout.
struct TUntrustedHead {
    const char* Name;
    const char* Head;
};

void PrintTo(const TUntrustedHead& head, std::ostream* out) { *out << head.Name; }

class FramingTest : public ::testing::TestWithParam<TUntrustedHead> {};

TEST_P(FramingTest, AnUntrustedHeadFailsAtOnce)
{
    const std::string head = GetParam().Head;
    TRawServer server({TRawServer::Whole("HTTP/1.1 200 OK\r\n" + head + "\r\n" + "a\r\n0123456789\r\n0\r\n\r\n"),
                       TRawServer::Whole(Answer200("next"))});
    TIdHTTP client;
    client.ReadTimeout = 2000;
    client.MapToLoopback(Host, 80, server.Port());
    TMemoryStream buffer;
    EXPECT_THROW(client.Get(Url, buffer), platform::EIdInvalidFraming);
    EXPECT_EQ(buffer.Size(), 0);

    TMemoryStream next;
    client.Get(Url, next);
    EXPECT_EQ(next.Size(), 4);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Connection, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, FramingTest,
    ::testing::Values(
        TUntrustedHead{"gzip_then_chunked_on_two_lines", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n"},
        TUntrustedHead{"identity_then_chunked_on_two_lines",
                       "Transfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n"},
        TUntrustedHead{"gzip_and_chunked_on_one_line", "Transfer-Encoding: gzip, chunked\r\n"},
        TUntrustedHead{"chunked_twice", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"},
        TUntrustedHead{"Transfer_Encoding_blank_before_colon_beside_Content_Length",
                       "Transfer-Encoding : chunked\r\nContent-Length: 10\r\n"},
        TUntrustedHead{"Transfer_Encoding_blank_before_colon", "Transfer-Encoding : chunked\r\n"},
        TUntrustedHead{"Transfer_Encoding_folded", "Transfer-Encoding:\r\n chunked\r\nContent-Length: 12\r\n"},
        TUntrustedHead{"Content_Length_blank_before_colon", "Content-Length : 100\r\n"},
        TUntrustedHead{"Content_Length_folded", "Content-Length: 12\r\n\t\r\n"}),
    [](const ::testing::TestParamInfo<TUntrustedHead>& info) { return std::string(info.param.Name); });

// The room a memory target gets: the Content-Length at once, else growth
// that stops at the body limit rather than doubling past it.
TEST(Wire, AMemoryTargetGetsNoRoomBeyondTheBody)
{
    const std::string body = Pattern(100000);
    TRawServer server({TRawServer::Whole(Answer200(body)),
                       TRawServer::Answer{{{"HTTP/1.1 200 OK\r\n\r\n" + body.substr(0, 1000), 0},
                                           {body.substr(1000, 50000), 5},
                                           {body.substr(51000), 5}},
                                          true}});
    TIdHTTP client;
    client.MaxBodySize = 100000;
    client.MapToLoopback(Host, 80, server.Port());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "with Content-Length" : "until the close");
        TMemoryStream buffer;
        client.Get(Url, buffer);
        EXPECT_EQ(buffer.Size(), 100000);
        EXPECT_EQ(buffer.Capacity(), 100000);
    }
}

TEST(Wire, HostCarriesAPortOtherThan80)
{
    TRawServer server({TRawServer::Whole(Answer200("x"))});
    TIdHTTP client;
    TMemoryStream buffer;
    client.Get("http://127.0.0.1:" + std::to_string(server.Port()) + "/velmirsk/4.png", buffer);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Bytes, ExpectedRequest("", "127.0.0.1:" + std::to_string(server.Port())));
}

TEST(Wire, ProxyVariablesAreIgnored)
{
    TRawServer server({TRawServer::Whole(Answer200("x"))});
    SetEnvironment("http_proxy", "http://127.0.0.1:1");
    SetEnvironment("HTTP_PROXY", "http://127.0.0.1:1");
    TIdHTTP client;
    client.MapToLoopback(Host, 80, server.Port());
    TMemoryStream buffer;
    EXPECT_NO_THROW(client.Get(Url, buffer));
    SetEnvironment("http_proxy", nullptr);
    SetEnvironment("HTTP_PROXY", nullptr);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Bytes, ExpectedRequest(""));
}

TEST(Wire, RefusedConnectionFails)
{
    int port;
    {
        TRawServer gone({});
        port = gone.Port();
    }
    TIdHTTP client;
    client.MapToLoopback(Host, 80, port);
    TMemoryStream buffer;
    EXPECT_THROW(client.Get(Url, buffer), platform::EIdException);
}

TEST(Wire, CancelFromAnEventAbandonsTheGetAndItsConnection)
{
    TRawServer server({TRawServer::Answer{{{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", 0}, {"67890", 10000}}, false},
                       TRawServer::Whole(Answer200("fresh"))});
    TIdHTTP client;
    client.MapToLoopback(Host, 80, server.Port());
    client.OnWork = [](TIdHTTP& sender, platform::TWorkMode, std::int32_t) {
        TMemoryStream inner;
        EXPECT_THROW(sender.Get(Url, inner), platform::EInvalidOperation);  // one request at a time
        sender.Cancel();
    };
    TMemoryStream buffer;
    EXPECT_THROW(client.Get(Url, buffer), platform::EIdOperationAborted);
    EXPECT_FALSE(client.Busy());

    client.OnWork = nullptr;
    TMemoryStream second;
    client.Get(Url, second);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].Connection, 1);
    EXPECT_EQ(second.Size(), 5);
}

// Finding the client's socket among the descriptors works on POSIX only.
#ifndef _WIN32
TEST(Wire, TheConnectionSendsKeepAliveProbes)
{
    TRawServer server({TRawServer::Whole(Answer200("x"))});
    TIdHTTP client;
    client.MapToLoopback(Host, 80, server.Port());
    TMemoryStream buffer;
    client.Get(Url, buffer);
    ASSERT_EQ(server.Requests().size(), 1u);
    const int peerPort = server.Requests()[0].PeerPort;

    // The connection is kept open; find the client's socket by its port.
    int found = -1;
    for (int fd = 0; fd < 4096 && found < 0; ++fd) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET &&
            ntohs(local.sin_port) == peerPort)
            found = fd;
    }
    ASSERT_GE(found, 0);
    const auto option = [&](int level, int name) {
        int value = -1;
        socklen_t length = sizeof value;
        ::getsockopt(found, level, name, &value, &length);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 10);
}
#endif

}  // namespace

TEST(Wire, AddressesWithUserInformationOrAnotherSchemeAreRefusedBeforeConnecting)
{
    TRawServer server({TRawServer::Whole(Answer200("x"))});
    const std::string at = "127.0.0.1:" + std::to_string(server.Port()) + "/velmirsk/4.png";
    struct Case {
        std::string url;
        const char* reason;
    };
    const Case cases[] = {
        {"http://user:secret@" + at, "User information"},
        {"http://user@" + at, "User information"},
        {"http://:secret@" + at, "User information"},
        {"http://@" + at, "User information"},
        {"http://user;auth=x@" + at, "User information"},
        {"https://" + at, "Protocol not supported"},
        {"ftp://" + at, "Protocol not supported"},
        {"http//" + at, "Invalid URL"},
        {"http://user:secret@127.0.0.1:99999/x", "Invalid URL"},
        {"https://user:secret@" + at, "Protocol not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        TIdHTTP client;
        TMemoryStream buffer;
        try {
            client.Get(c.url, buffer);
            ADD_FAILURE() << "fetched";
        } catch (const platform::EIdException& e) {
            EXPECT_TRUE(e.Message().starts_with(c.reason)) << e.Message();
            EXPECT_EQ(e.Message().find("secret"), std::string::npos) << e.Message();
        }
    }
    EXPECT_TRUE(server.Requests().empty());
}
