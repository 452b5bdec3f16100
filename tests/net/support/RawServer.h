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

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Sockets.h"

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
        FListener = sockets::Listen(FPort);
        FThread = std::thread([this] { Run(); });
    }

    ~TRawServer()
    {
        FWake.Wake();
        FThread.join();
        for (TConnection& c : FConnections)
            if (c.Fd != sockets::NoSocket) sockets::Close(c.Fd);
        sockets::Close(FListener);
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
        sockets::TSocket Fd = sockets::NoSocket;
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
            std::vector<sockets::TPollFd> fds{{FWake.Read, POLLIN, 0}, {FListener, POLLIN, 0}};
            for (const TConnection& c : FConnections) fds.push_back({c.Fd, POLLIN, 0});
            int timeout = -1;
            const Clock::time_point now = Clock::now();
            for (const TConnection& c : FConnections) {
                if (c.Out.empty()) continue;
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.Due - now).count();
                timeout = timeout < 0 ? int(std::max<long long>(left, 0)) : std::min(timeout, int(std::max<long long>(left, 0)));
            }
            sockets::Poll(fds.data(), fds.size(), timeout);
            if (fds[0].revents) return;
            if (fds[1].revents & POLLIN) Accept();
            for (std::size_t i = 2; i < fds.size(); ++i)
                if (fds[i].revents) Receive(FConnections[i - 2]);
            for (TConnection& c : FConnections) Send(c);
            std::erase_if(FConnections, [](const TConnection& c) { return c.Fd == sockets::NoSocket; });
        }
    }

    void Accept()
    {
        int peerPort = 0;
        const sockets::TSocket fd = sockets::Accept(FListener, peerPort);
        if (fd == sockets::NoSocket) return;
        std::lock_guard lock(FMutex);
        FConnections.push_back(TConnection{fd, FAccepted++, peerPort, {}, {}, false, {}});
    }

    void Close(TConnection& c)
    {
        sockets::Close(c.Fd);
        c.Fd = sockets::NoSocket;
        c.Out.clear();
    }

    void Receive(TConnection& c)
    {
        char buffer[65536];
        const long n = sockets::Receive(c.Fd, buffer, sizeof buffer);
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
        while (c.Fd != sockets::NoSocket && !c.Out.empty() && Clock::now() >= c.Due) {
            const std::string& bytes = c.Out.front().Bytes;
            std::size_t sent = 0;
            while (sent < bytes.size()) {
                const long n = sockets::Send(c.Fd, bytes.data() + sent, bytes.size() - sent);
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
    sockets::TSocket FListener = sockets::NoSocket;
    sockets::TWakePair FWake;
    int FPort = 0;
    std::thread FThread;
};

}  // namespace testing_support
