// bench-fetch-memory: how much memory one Get of a large body takes, for a
// body of MIB mebibytes (default 64, the body limit) sent with and without a
// Content-Length, and one byte over the limit without one (refused); then
// the same body gzip-coded (some 65 KB on the wire), decoded to MIB and to
// one byte over the limit (refused).
//
// A loopback server thread streams the body from one small buffer, so the
// peak is the client's. Each case runs in a forked child; it prints the
// child's resident size before the Get (libcurl already loaded), its peak
// (getrusage ru_maxrss) after, and the peak above the start, which is what
// the Get itself took.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "platform/core/Streams.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/HttpClient.h"

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

struct TCase {
    const char* Name;
    std::int64_t Extra;  // bytes beyond the body's MIB
    bool Length;         // sent with a Content-Length
    bool Gzip;           // sent gzip-coded, until the close
};

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long ResidentKiB()
{
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        long size = 0;
        if (std::fscanf(f, "%ld %ld", &size, &pages) != 2) pages = 0;
        std::fclose(f);
    }
    return pages * (sysconf(_SC_PAGESIZE) / 1024);
}

void SendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return;
        data += n;
        size -= std::size_t(n);
    }
}

// Sends bodySize bytes of 'w' as one gzip member, compressed as it goes.
void SendGzip(int fd, std::int64_t bodySize)
{
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    static unsigned char piece[65536];
    static unsigned char out[65536];
    std::memset(piece, 'w', sizeof piece);
    std::int64_t left = bodySize;
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t n = std::size_t(std::min<std::int64_t>(left, sizeof piece));
        left -= std::int64_t(n);
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = piece;
        z.avail_in = uInt(n);
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            deflate(&z, flush);
            SendAll(fd, reinterpret_cast<const char*>(out), sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
}

// Answers one request on listener with the body, then closes.
void Serve(int listener, std::int64_t bodySize, bool length, bool gzip)
{
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    char request[4096];
    std::string seen;
    while (seen.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, request, sizeof request, 0);
        if (n <= 0) break;
        seen.append(request, std::size_t(n));
    }
    std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    if (length) head += "Content-Length: " + std::to_string(bodySize) + "\r\n";
    if (gzip) head += "Content-Encoding: gzip\r\n";
    head += "\r\n";
    SendAll(fd, head.data(), head.size());
    if (gzip) {
        SendGzip(fd, bodySize);
        close(fd);
        return;
    }
    static char piece[65536];
    std::memset(piece, 'w', sizeof piece);
    for (std::int64_t left = bodySize; left > 0; left -= std::int64_t(sizeof piece))
        SendAll(fd, piece, std::size_t(std::min<std::int64_t>(left, sizeof piece)));
    close(fd);
}

int RunCase(const TCase& c, std::int64_t bodySize)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("listen");
        return 1;
    }
    std::thread server(Serve, listener, bodySize, c.Length, c.Gzip);

    platform::TIdHTTP client;
    client.MapToLoopback("informer.meteo-velmirsk.ru", 80, ntohs(address.sin_port));
    // libcurl is opened by the first request; its libraries are no part of
    // what a Get takes.
    platform::Curl();
    const long before = ResidentKiB();
    std::string outcome;
    std::int64_t kept = 0;
    {
        platform::TMemoryStream buffer;
        try {
            client.Get("http://informer.meteo-velmirsk.ru/velmirsk/4.png", buffer);
            outcome = "ok";
        } catch (const platform::Exception& e) {
            outcome = e.ClassName();
        }
        kept = buffer.Size();
    }
    const long peak = PeakKiB();
    server.join();
    close(listener);
    std::printf("%-34s %-16s body %10lld  start %7.1f MiB  peak %7.1f MiB  peak above start %7.1f MiB\n", c.Name,
                outcome.c_str(), static_cast<long long>(kept), before / 1024.0, peak / 1024.0,
                (peak - before) / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::int64_t mebibytes = 64;
    if (argc > 1) {
        const std::string_view arg = argv[1];
        const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), mebibytes);
        if (error != std::errc() || end != arg.data() + arg.size() || mebibytes <= 0 || mebibytes > 64) {
            std::fprintf(stderr, "usage: bench-fetch-memory [MIB from 1 to 64]\n");
            return 2;
        }
    }
    const TCase cases[] = {
        {"with Content-Length", 0, true, false},
        {"until the close", 0, false, false},
        {"until the close, one byte too many", 1, false, false},
        {"gzip", 0, false, true},
        {"gzip, one byte too many", 1, false, true},
    };
    std::printf("bench-fetch-memory: a body of %lld MiB (limit 64 MiB)\n", static_cast<long long>(mebibytes));
    std::fflush(stdout);
    int failed = 0;
    for (const TCase& c : cases) {
        // The extra byte only counts over the limit; below it the case is
        // the same body plus one.
        const std::int64_t bodySize = mebibytes * MiB + c.Extra;
        const pid_t child = fork();
        if (child == 0) {
            const int result = RunCase(c, bodySize);
            std::fflush(stdout);
            _exit(result);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    return failed ? 1 : 0;
}
