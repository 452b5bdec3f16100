// The few socket calls a loopback test server needs, on POSIX sockets and on
// Winsock, so that the server's own code has no system branches.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstddef>
#include <stdexcept>
#include <string>

namespace testing_support::sockets {

#ifdef _WIN32
using TSocket = SOCKET;
using TPollFd = WSAPOLLFD;
inline const TSocket NoSocket = INVALID_SOCKET;
#else
using TSocket = int;
using TPollFd = pollfd;
inline const TSocket NoSocket = -1;
#endif

// Winsock wants one WSAStartup per process before any other call.
inline void Start()
{
#ifdef _WIN32
    static const bool started = [] {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup");
        return true;
    }();
    (void)started;
#endif
}

inline void Close(TSocket s)
{
#ifdef _WIN32
    ::closesocket(s);
#else
    ::close(s);
#endif
}

inline TSocket Open()
{
    Start();
#ifdef _WIN32
    return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
#else
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}

// A listening socket on 127.0.0.1 at a free port; port receives the port.
inline TSocket Listen(int& port)
{
    const TSocket s = Open();
    if (s == NoSocket) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Close(s);
        throw std::runtime_error("bind/listen");
    }
    port = ntohs(address.sin_port);
    return s;
}

// A connection from the backlog; peerPort receives the client's port.
inline TSocket Accept(TSocket listener, int& peerPort)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
#ifdef _WIN32
    const TSocket s = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
#else
    const TSocket s = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
#endif
    peerPort = s == NoSocket ? 0 : ntohs(peer.sin_port);
    return s;
}

// Like send(), without a SIGPIPE when the peer has gone; retries an
// interrupted call. Returns the count sent, or a negative number.
inline long Send(TSocket s, const char* data, std::size_t size)
{
#ifdef _WIN32
    return ::send(s, data, int(size), 0);
#else
    long n;
    do n = ::send(s, data, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
#endif
}

inline long Receive(TSocket s, char* data, std::size_t size)
{
#ifdef _WIN32
    return ::recv(s, data, int(size), 0);
#else
    return ::recv(s, data, size, 0);
#endif
}

inline int Poll(TPollFd* fds, std::size_t count, int timeoutMs)
{
#ifdef _WIN32
    return ::WSAPoll(fds, ULONG(count), timeoutMs);
#else
    return ::poll(fds, nfds_t(count), timeoutMs);
#endif
}

// Two connected sockets: a byte sent into the second makes the first
// readable, which wakes a thread waiting in Poll.
struct TWakePair {
    TSocket Read = NoSocket;
    TSocket Write = NoSocket;

    TWakePair()
    {
#ifdef _WIN32
        // Winsock has no socketpair: connect through a short-lived listener.
        int port = 0;
        const TSocket listener = Listen(port);
        Write = Open();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(u_short(port));
        if (Write == NoSocket || ::connect(Write, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (Read = ::accept(listener, nullptr, nullptr)) == NoSocket) {
            Close(listener);
            throw std::runtime_error("wake pair");
        }
        Close(listener);
#else
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
        Read = pair[0];
        Write = pair[1];
#endif
    }
    ~TWakePair()
    {
        Close(Read);
        Close(Write);
    }
    TWakePair(const TWakePair&) = delete;
    TWakePair& operator=(const TWakePair&) = delete;

    void Wake()
    {
        const char stop = 0;
        Send(Write, &stop, 1);
    }
};

}  // namespace testing_support::sockets
