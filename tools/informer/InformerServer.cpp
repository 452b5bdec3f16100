/*
 * Serves a picture over HTTP to several connections from one thread, built around a single poll
 * loop. Run waits on the wake pipe, the listener and the connections; Receive gathers bytes in a
 * connection's In, AnswerWaiting cuts whole request heads out of it, Answer appends the reply to
 * Out, and Send drains Out and then looks for held-back requests. Receive and Send return false
 * when a connection is finished, and Run alone then closes and removes it. The sockets are
 * non-blocking, so a slow client does not hold up the others, but the picture callback runs inside
 * the loop and does. Stop only writes to the pipe.
 */
#include "InformerServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/core/Utf8Text.h"

namespace {

// A request head larger than this is no request of ours.
constexpr std::size_t MaxRequestHead = 65536;
// Connections beyond this number are accepted and closed at once.
constexpr std::size_t MaxConnections = 64;
// While this much of a connection's answers waits to be sent, its further
// requests are neither read nor answered: a client that sends requests and
// never reads the answers would otherwise grow the server's memory by an
// answer (a picture drawn afresh) for every 40 bytes it sends.
constexpr std::size_t MaxWaitingAnswers = 1 << 20;

std::string Lower(std::string s)
{
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s)
{
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

struct TRequest {
    std::string Method, Target, Version;
    std::vector<std::pair<std::string, std::string>> Headers;  // names in lower case

    // Gives the first header of that name, which must be passed in lower case; an absent header
    // and an empty one both give an empty string.
    std::string Header(const std::string& name) const
    {
        for (const auto& [n, v] : Headers)
            if (n == name) return v;
        return {};
    }
};

TRequest ParseRequest(const std::string& head)
{
    TRequest r;
    std::size_t at = 0;
    bool first = true;
    while (at < head.size()) {
        std::size_t end = head.find("\r\n", at);
        // The head arrives without its closing blank line, so its last line has no line break to
        // find.
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(at, end - at);
        at = end + 2;
        if (first) {
            first = false;
            const std::size_t a = line.find(' ');
            // With no first space, searching from npos finds nothing, so a and b are both npos and
            // the whole line becomes Method. In "GET /velmirsk/4.png HTTP/1.1", a is 3 and b is
            // 19, which leaves 15 characters for Target.
            const std::size_t b = line.find(' ', a == std::string::npos ? a : a + 1);
            r.Method = line.substr(0, a);
            if (a != std::string::npos) r.Target = line.substr(a + 1, b == std::string::npos ? b : b - a - 1);
            if (b != std::string::npos) r.Version = line.substr(b + 1);
        } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
            // Only the first colon splits the line, so a value such as "localhost:80" keeps its
            // own. Lines without a colon are skipped.
            r.Headers.emplace_back(Lower(Trim(line.substr(0, colon))), Trim(line.substr(colon + 1)));
        }
    }
    return r;
}

// Compares the cookie's name, not its value: for "id=7" it looks for "id=", so "a=1; id=9" counts
// as carrying it. A match must start the header or follow a space or semicolon, which keeps
// "xid=3" from counting.
bool CarriesCookie(const std::string& cookieHeader, const std::string& cookie)
{
    const std::string name = cookie.substr(0, cookie.find('=') + 1);
    std::size_t at = 0;
    while ((at = cookieHeader.find(name, at)) != std::string::npos) {
        if (at == 0 || cookieHeader[at - 1] == ' ' || cookieHeader[at - 1] == ';') return true;
        ++at;
    }
    return false;
}

std::string Hex(std::size_t n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%zx", n);
    return text;
}

}  // namespace

// Holds the descriptor without owning it: Run and the server's destructor close it, so the vector
// may move elements about freely. In is what was read but not yet answered, Out what was answered
// but not yet sent, and Index is only for the log.
struct TInformerServer::TConnection {
    int Fd = -1;
    int Index = 0;
    std::string In;
    std::string Out;
    bool CloseAfterSend = false;
};

TInformerServer::TInformerServer(TInformerOptions options, std::function<std::string()> picture)
    : FOptions(std::move(options)), FPicture(std::move(picture))
{
    // Non-blocking, because Accept calls accept4 until nothing is left to take.
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (FListener < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int yes = 1;
    ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from elsewhere
    address.sin_port = htons(std::uint16_t(FOptions.Port));
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error(std::string("bind: ") + std::strerror(errno));
    if (::listen(FListener, 16) != 0) throw std::runtime_error(std::string("listen: ") + std::strerror(errno));
    // With port 0 the system picks the port at bind, so the real number has to be read back.
    socklen_t length = sizeof address;
    ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    // Non-blocking, so that Stop cannot hang in a signal handler when the pipe is full; a full
    // pipe wakes Run just as well.
    if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
}

TInformerServer::~TInformerServer()
{
    for (TConnection& c : FConnections) ::close(c.Fd);
    ::close(FListener);
    ::close(FWake[0]);
    ::close(FWake[1]);
}

void TInformerServer::Stop()
{
    // Async-signal-safe: one write to the wake pipe.
    const char stop = 0;
    [[maybe_unused]] const auto written = ::write(FWake[1], &stop, 1);
}

void TInformerServer::Run()
{
    while (true) {
        std::vector<pollfd> fds{{FWake[0], POLLIN, 0}, {FListener, POLLIN, 0}};
        // Entry i + 2 of fds belongs to connection i. POLLOUT is asked for only while something
        // waits to be sent, since an idle socket is nearly always writable and poll would return
        // at once each time.
        for (const TConnection& c : FConnections)
            fds.push_back({c.Fd, short((c.Out.size() < MaxWaitingAnswers ? POLLIN : 0) | (c.Out.empty() ? 0 : POLLOUT)), 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        // The byte is not read out of the pipe, so a Stop made before Run still ends it.
        if (fds[0].revents) return;
        std::vector<bool> finished(FConnections.size(), false);
        for (std::size_t i = 2; i < fds.size(); ++i) {
            TConnection& c = FConnections[i - 2];
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && !Receive(c)) finished[i - 2] = true;
            // POLLOUT need not be checked: on a full socket Send gets EAGAIN and leaves the rest
            // for later.
            if (!finished[i - 2] && !c.Out.empty() && !Send(c)) finished[i - 2] = true;
        }
        // Closing waits until all connections are handled and goes from the back, so that the
        // indices still to be visited stay right.
        for (std::size_t i = finished.size(); i-- > 0;) {
            if (!finished[i]) continue;
            ::close(FConnections[i].Fd);
            FConnections.erase(FConnections.begin() + std::ptrdiff_t(i));
        }
        // New connections come last, because they have no entry in this round's fds or finished.
        if (fds[1].revents & POLLIN) Accept();
    }
}

void TInformerServer::Accept()
{
    while (true) {
        const int fd = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        if (FConnections.size() >= MaxConnections) {
            ::close(fd);
            // Going on empties the queue of waiting connections; one left there would keep the
            // listener readable and poll from sleeping.
            continue;
        }
        FConnections.push_back(TConnection{fd, FAccepted++, {}, {}, false});
    }
}

bool TInformerServer::Receive(TConnection& c)
{
    char buffer[16384];
    const ssize_t n = ::recv(c.Fd, buffer, sizeof buffer, 0);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    if (c.CloseAfterSend) return true;  // what follows a closing request is not read
    c.In.append(buffer, std::size_t(n));
    AnswerWaiting(c);
    // Checked after answering, so requests already answered do not count, only an unfinished head
    // or requests held back.
    if (c.In.size() > MaxRequestHead) return false;
    return Send(c);
}

void TInformerServer::AnswerWaiting(TConnection& c)
{
    std::size_t end;
    // Room is checked before each answer, so Out can pass the limit by one answer. Nothing is
    // answered after a request that closes the connection.
    while (!c.CloseAfterSend && c.Out.size() < MaxWaitingAnswers && (end = c.In.find("\r\n\r\n")) != std::string::npos) {
        const std::string head = c.In.substr(0, end);
        c.In.erase(0, end + 4);
        Answer(c, head);
    }
}

void TInformerServer::Answer(TConnection& c, const std::string& head)
{
    const TRequest r = ParseRequest(head);
    const bool http11 = r.Version == "HTTP/1.1";
    c.CloseAfterSend = !http11 || Lower(r.Header("connection")) == "close";
    const bool hasCookie = !FOptions.Cookie.empty() && CarriesCookie(r.Header("cookie"), FOptions.Cookie);

    std::string status;
    std::string type;
    std::string body;
    // The method is checked before the path, so a POST to an unknown path gets 405.
    if (r.Method != "GET") {
        status = "405 Method Not Allowed";
        type = "text/plain";
        body = "Only GET is served here.\n";
    } else if (r.Target != "/velmirsk/4.png") {
        status = "404 Not Found";
        type = "text/plain";
        body = "No informer picture at this address.\n";
    } else {
        status = "200 OK";
        type = "image/png";
        body = FPicture();
    }
    // Chunks exist only from HTTP/1.1 on, so older clients get a length, as do the error answers.
    const bool chunked = FOptions.Chunked && http11 && status == "200 OK";

    std::string answer = "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nCache-Control: no-cache\r\n";
    if (!FOptions.Cookie.empty() && !hasCookie) answer += "Set-Cookie: " + FOptions.Cookie + "; Path=/velmirsk/\r\n";
    if (c.CloseAfterSend) answer += "Connection: close\r\n";
    if (chunked) {
        answer += "Transfer-Encoding: chunked\r\n\r\n";
        // Rounded up, so there are at most three chunks and none is empty, as an empty one would
        // end the body early. A body of 1000 bytes gives 334, 334 and 332, written as 14e, 14e and
        // 14c.
        const std::size_t piece = body.size() / 3 + 1;
        for (std::size_t at = 0; at < body.size(); at += piece) {
            const std::string chunk = body.substr(at, piece);
            answer += Hex(chunk.size()) + "\r\n" + chunk + "\r\n";
        }
        answer += "0\r\n\r\n";
    } else {
        answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    c.Out += answer;

    std::fprintf(stderr, "informer: connection %d: %s %s %s, cookie %s -> %s, %zu bytes%s%s\n", c.Index,
                 platform::PrintableText(r.Method).c_str(), platform::PrintableText(r.Target).c_str(),
                 platform::PrintableText(r.Version).c_str(), hasCookie ? "sent" : "none",
                 status.c_str(), body.size(), chunked ? " chunked" : "", c.CloseAfterSend ? ", closing" : "");
}

bool TInformerServer::Send(TConnection& c)
{
    while (true) {
        while (!c.Out.empty()) {
            // MSG_NOSIGNAL makes a client that has gone an error here instead of a SIGPIPE that
            // would end the process.
            const ssize_t n = ::send(c.Fd, c.Out.data(), c.Out.size(), MSG_NOSIGNAL);
            if (n < 0) return errno == EAGAIN || errno == EINTR;
            c.Out.erase(0, std::size_t(n));
        }
        // False here means success: the closing answer is fully sent and Run may close the
        // connection.
        if (c.CloseAfterSend) return false;
        // Requests read while the answers had no room get theirs now.
        AnswerWaiting(c);
        // Held-back requests already lie in In, so poll would not report them; the loop ends only
        // once they bring no more output.
        if (c.Out.empty()) return true;
    }
}
