// TRawServer: a loopback HTTP peer for wire tests. It records the exact bytes
// of every request it receives and answers each with the next canned answer
// of its script, sent in pieces with optional pauses.
//
// A request is everything up to the first empty line (the client sends GETs
// only). Connections are served side by side, so a client may open a new one
// while an old one is still open or stalled; a connection the client closes
// drops what was still to be sent on it. A request that arrives after the
// script is used up gets no answer and its connection is closed.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class TRawServer {
public:
    struct Piece {
        std::string Bytes;
        int DelayMs = 0;  // pause before this piece is sent
    };
    struct Answer {
        std::vector<Piece> Pieces;
        bool Close = false;  // close the connection once it is sent
    };
    struct Request {
        int Connection;  // 0 for the first connection accepted, and so on
        std::string Bytes;
        int PeerPort = 0;  // the client's end of the connection
    };

    explicit TRawServer(std::vector<Answer> script) : FScript(script.begin(), script.end())
    {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (FListener < 0) throw std::runtime_error("socket");
        const int yes = 1;
        ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(FListener, 16) != 0)
            throw std::runtime_error("bind/listen");
        socklen_t length = sizeof address;
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        if (::pipe2(FWake, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        FThread = std::thread([this] { Run(); });
    }

    ~TRawServer()
    {
        const char stop = 0;
        [[maybe_unused]] const auto written = ::write(FWake[1], &stop, 1);
        FThread.join();
        for (TConnection& c : FConnections)
            if (c.Fd >= 0) ::close(c.Fd);
        ::close(FListener);
        ::close(FWake[0]);
        ::close(FWake[1]);
    }

    TRawServer(const TRawServer&) = delete;
    TRawServer& operator=(const TRawServer&) = delete;

    int Port() const { return FPort; }

    std::vector<Request> Requests()
    {
        std::lock_guard lock(FMutex);
        return FRequests;
    }
    int Connections()
    {
        std::lock_guard lock(FMutex);
        return FAccepted;
    }

    // A complete answer in one piece.
    static Answer Whole(std::string bytes, bool close = false) { return Answer{{Piece{std::move(bytes), 0}}, close}; }

private:
    using Clock = std::chrono::steady_clock;

    struct TConnection {
        int Fd = -1;
        int Index = 0;
        int PeerPort = 0;
        std::string In;
        std::deque<Piece> Out;
        bool CloseAfter = false;
        Clock::time_point Due{};  // when the head of Out may be sent
    };

    void Run()
    {
        while (true) {
            std::vector<pollfd> fds{{FWake[0], POLLIN, 0}, {FListener, POLLIN, 0}};
            for (const TConnection& c : FConnections) fds.push_back({c.Fd, POLLIN, 0});
            int timeout = -1;
            const Clock::time_point now = Clock::now();
            for (const TConnection& c : FConnections) {
                if (c.Out.empty()) continue;
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.Due - now).count();
                timeout = timeout < 0 ? int(std::max<long long>(left, 0)) : std::min(timeout, int(std::max<long long>(left, 0)));
            }
            ::poll(fds.data(), fds.size(), timeout);
            if (fds[0].revents) return;
            if (fds[1].revents & POLLIN) Accept();
            for (std::size_t i = 2; i < fds.size(); ++i)
                if (fds[i].revents) Receive(FConnections[i - 2]);
            for (TConnection& c : FConnections) Send(c);
            std::erase_if(FConnections, [](const TConnection& c) { return c.Fd < 0; });
        }
    }

    void Accept()
    {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(FListener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) return;
        std::lock_guard lock(FMutex);
        FConnections.push_back(TConnection{fd, FAccepted++, ntohs(peer.sin_port), {}, {}, false, {}});
    }

    void Close(TConnection& c)
    {
        ::close(c.Fd);
        c.Fd = -1;
        c.Out.clear();
    }

    void Receive(TConnection& c)
    {
        char buffer[65536];
        const ssize_t n = ::recv(c.Fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            Close(c);
            return;
        }
        c.In.append(buffer, std::size_t(n));
        std::size_t end;
        while ((end = c.In.find("\r\n\r\n")) != std::string::npos) {
            std::string request = c.In.substr(0, end + 4);
            c.In.erase(0, end + 4);
            std::lock_guard lock(FMutex);
            FRequests.push_back({c.Index, std::move(request), c.PeerPort});
            if (FScript.empty()) {
                Close(c);
                return;
            }
            Answer answer = std::move(FScript.front());
            FScript.pop_front();
            const bool idle = c.Out.empty();
            for (Piece& p : answer.Pieces) c.Out.push_back(std::move(p));
            c.CloseAfter = answer.Close;
            if (idle && !c.Out.empty()) c.Due = Clock::now() + std::chrono::milliseconds(c.Out.front().DelayMs);
            if (c.Out.empty() && c.CloseAfter) {
                Close(c);
                return;
            }
        }
    }

    void Send(TConnection& c)
    {
        while (c.Fd >= 0 && !c.Out.empty() && Clock::now() >= c.Due) {
            const std::string& bytes = c.Out.front().Bytes;
            std::size_t sent = 0;
            while (sent < bytes.size()) {
                const ssize_t n = ::send(c.Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    Close(c);
                    return;
                }
                sent += std::size_t(n);
            }
            c.Out.pop_front();
            if (!c.Out.empty()) c.Due = Clock::now() + std::chrono::milliseconds(c.Out.front().DelayMs);
            else if (c.CloseAfter) Close(c);
        }
    }

    std::deque<Answer> FScript;
    std::vector<TConnection> FConnections;
    std::vector<Request> FRequests;
    std::mutex FMutex;
    int FAccepted = 0;
    int FListener = -1;
    int FWake[2] = {-1, -1};
    int FPort = 0;
    std::thread FThread;
};

}  // namespace testing_support
