// The anti-freeze's dispatcher runs once per slice while a Get waits or
// reads, whatever arrives; the wait loop's decision as a table of timings.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/net/AntiFreeze.h"
#include "platform/net/HttpClient.h"
#include "platform/net/WaitStep.h"
#include "support/RawServer.h"

using platform::TIdHTTP;
using platform::TWaitStep;
using testing_support::TRawServer;
using std::chrono::milliseconds;

namespace {

TEST(WaitStep, DecidesFromTheClock)
{
    struct TCase {
        int SinceData, SinceDispatch, Slice, Limit;
        TWaitStep::TAction Action;
        int Wait;
    };
    const std::vector<TCase> cases = {
        {0, 0, 250, 0, TWaitStep::waWait, 250},       // just begun: wait a whole slice
        {10, 100, 250, 0, TWaitStep::waWait, 150},    // data keeps coming: the slice still ends on time
        {0, 250, 250, 0, TWaitStep::waDispatch, 0},   // data just arrived, but the slice is over
        {5000, 249, 250, 0, TWaitStep::waWait, 1},    // no limit: silence is waited for
        {900, 100, 250, 1000, TWaitStep::waWait, 100},  // the limit comes before the slice's end
        {1000, 100, 250, 1000, TWaitStep::waTimeOut, 0},
        {1000, 300, 250, 1000, TWaitStep::waTimeOut, 0},  // the timeout wins over a due dispatch
        {0, 124, 125, 0, TWaitStep::waWait, 1},       // connecting: 125 ms slices
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.SinceData) + " " + std::to_string(c.SinceDispatch));
        const TWaitStep step = platform::NextWaitStep(milliseconds(c.SinceData), milliseconds(c.SinceDispatch),
                                                      milliseconds(c.Slice), milliseconds(c.Limit));
        EXPECT_EQ(step.Action, c.Action);
        if (c.Action == TWaitStep::waWait) {
            EXPECT_EQ(step.Wait, milliseconds(c.Wait));
        }
    }
}

// Calls of the dispatcher during one Get, as times since the Get began.
std::vector<milliseconds> DispatchesDuring(std::vector<TRawServer::Answer> script)
{
    TRawServer server(std::move(script));
    std::vector<milliseconds> calls;
    const auto start = std::chrono::steady_clock::now();
    platform::TIdAntiFreeze antiFreeze([&](std::int32_t) {
        calls.push_back(std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start));
    });
    TIdHTTP client;
    client.MapToLoopback("informer.meteo-velmirsk.ru", 80, server.Port());
    platform::TMemoryStream buffer;
    client.Get("http://informer.meteo-velmirsk.ru/velmirsk/4.png", buffer);
    return calls;
}

TEST(AntiFreeze, DispatchesEverySliceWhileDataTrickles)
{
    // A body byte every 100 ms for 1.2 s: never a slice without data.
    TRawServer::Answer trickle{{{"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", 0}}, false};
    for (int i = 0; i < 12; ++i) trickle.Pieces.push_back({"x", 100});
    const std::vector<milliseconds> calls = DispatchesDuring({trickle});
    ASSERT_GE(calls.size(), 3u);
    // Not a speed measurement: the loop is bound to call once per 250 ms
    // slice; the margin only absorbs a loaded machine.
    milliseconds longest = calls.front();
    for (std::size_t i = 1; i < calls.size(); ++i) longest = std::max(longest, calls[i] - calls[i - 1]);
    EXPECT_LT(longest, milliseconds(400));
}

TEST(AntiFreeze, InactiveOrWithoutOneNothingIsDispatched)
{
    TRawServer server({TRawServer::Answer{{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\na", 0}, {"b", 400}}, false}});
    int calls = 0;
    platform::TIdAntiFreeze antiFreeze([&](std::int32_t) { ++calls; });
    antiFreeze.Active = false;
    TIdHTTP client;
    client.MapToLoopback("informer.meteo-velmirsk.ru", 80, server.Port());
    platform::TMemoryStream buffer;
    client.Get("http://informer.meteo-velmirsk.ru/velmirsk/4.png", buffer);
    EXPECT_EQ(buffer.Size(), 2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(platform::TIdAntiFreeze::SliceLength(), 250);
}

}  // namespace
