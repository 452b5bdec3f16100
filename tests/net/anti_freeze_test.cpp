// The anti-freeze dispatches Qt events while a Get waits on a stalled answer,
// and only on the application's thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <thread>

#include "platform/net/AntiFreeze.h"
#include "platform/net/HttpClient.h"
#include "support/RawServer.h"

using platform::TIdHTTP;
using testing_support::TRawServer;

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "net_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

const std::string Stalled = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab";

TEST(AntiFreeze, EventsRunWhileAnAnswerStalls)
{
    App();
    TRawServer server({TRawServer::Answer{{{Stalled, 0}, {"cd", 700}}, false}});
    platform::TIdAntiFreeze antiFreeze;
    TIdHTTP client;
    client.MapToLoopback("informer.meteo-velmirsk.ru", 80, server.Port());
    int firedDuringGet = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (client.Busy()) ++firedDuringGet;
    });
    timer.start(100);
    platform::TMemoryStream buffer;
    client.Get("http://informer.meteo-velmirsk.ru/velmirsk/4.png", buffer);
    EXPECT_EQ(buffer.Size(), 4);
    EXPECT_GE(firedDuringGet, 1);
}

TEST(AntiFreeze, NothingIsDispatchedOffTheApplicationThread)
{
    App();
    TRawServer server({TRawServer::Answer{{{Stalled, 0}, {"cd", 400}}, false}});
    platform::TIdAntiFreeze antiFreeze;
    std::atomic<int> fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });  // pending on the application thread
    std::thread worker([&] {
        TIdHTTP client;
        client.MapToLoopback("informer.meteo-velmirsk.ru", 80, server.Port());
        platform::TMemoryStream buffer;
        client.Get("http://informer.meteo-velmirsk.ru/velmirsk/4.png", buffer);
    });
    worker.join();
    EXPECT_EQ(fired, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
}

}  // namespace
