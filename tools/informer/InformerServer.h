// TInformerServer: a small HTTP/1.1 server on 127.0.0.1 that serves the
// informer picture at /velmirsk/4.png (404 for every other path).
//
// Connections are kept alive between requests unless the client asks for
// "Connection: close" or speaks HTTP/1.0. With a cookie set, every answer to
// a request that does not carry it sets it (path /velmirsk/). With chunked
// set, the picture goes out in three chunks instead of with a length. Each
// request is logged to stderr as one line. A connection's further requests
// wait while a megabyte of its answers waits to be sent.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct TInformerOptions {
    int Port = 0;        // 0: any free port
    std::string Cookie;  // "NAME=VALUE", or empty for none
    bool Chunked = false;
};

class TInformerServer {
public:
    // The picture is made afresh for every answer, so the date stays right.
    TInformerServer(TInformerOptions options, std::function<std::string()> picture);
    ~TInformerServer();
    TInformerServer(const TInformerServer&) = delete;
    TInformerServer& operator=(const TInformerServer&) = delete;

    int Port() const { return FPort; }
    // Serves until Stop() is called (from a signal handler, for example).
    void Run();
    void Stop();

private:
    struct TConnection;

    void Accept();
    bool Receive(TConnection& c);  // false: the connection is finished
    // Answers the whole requests read so far, while the answers waiting to be
    // sent leave room.
    void AnswerWaiting(TConnection& c);
    void Answer(TConnection& c, const std::string& request);
    bool Send(TConnection& c);

    TInformerOptions FOptions;
    std::function<std::string()> FPicture;
    std::vector<TConnection> FConnections;
    int FListener = -1;
    int FWake[2] = {-1, -1};
    int FPort = 0;
    int FAccepted = 0;
};
