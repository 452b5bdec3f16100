// Pressing "Погода" against servers that misbehave on purpose. Each case
// ends by itself; after every failure the previous gis.png is byte for byte
// what it was and no partial file is left beside it. While a server trickles,
// a timer in the test measures the longest gap between two events the window
// processed.
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FetchTest.h"
#include "app/Unit1.h"
#include "common/QtApp.h"
#include "common/TestFiles.h"
#include "net/support/Compress.h"
#include "net/support/RawServer.h"
#include "platform/net/HttpClient.h"

using testing_support::Compress;
using testing_support::TCodedForm;
using testing_support::TRawServer;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

const std::string Previous = "the picture of an earlier fetch";
const std::string Chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Pieces of text sent delayMs apart.
TRawServer::Answer Trickle(const std::string& head, const std::vector<std::string>& pieces, int delayMs,
                           const std::string& tail = "")
{
    TRawServer::Answer answer{{{head, 0}}, false};
    for (const std::string& p : pieces) answer.Pieces.push_back({p, delayMs});
    if (!tail.empty()) answer.Pieces.push_back({tail, delayMs});
    return answer;
}

std::vector<std::string> Times(const std::string& piece, int count) { return std::vector<std::string>(count, piece); }

std::string Lines(const std::string& name, std::size_t size)
{
    const std::string line = name + ": " + std::string(1000 - name.size() - 4, 't') + "\r\n";
    std::string lines;
    while (lines.size() < size) lines += line;
    return lines;
}

#ifndef _WIN32  // a file-size limit needs POSIX
// While it lives, files of this process cannot grow past limit bytes (a
// full disk stands in); a write beyond fails instead of raising SIGXFSZ.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = FOld;
        lower.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};
#endif

struct THostileCase {
    const char* Name;
    std::vector<TRawServer::Answer> Script;
    std::string Stored = {};  // what gis.png holds afterwards; empty: the previous file, unchanged
    bool Trickles = false;  // measure the window's longest event gap
    std::uint64_t FileSizeLimit = 0;
};

std::vector<THostileCase> Cases()
{
    const std::string body(3000, 'p');
    return {
        {"a body byte every 200 ms",
         {Trickle("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", Times("b", 10), 200)}, std::string(10, 'b'), true},
        {"a fast stream of 1-byte chunks",
         {Trickle(Chunked, Times("1\r\nc\r\n", 1500), 1, "0\r\n\r\n")}, std::string(1500, 'c'), true},
        {"header lines trickling in",
         {Trickle("HTTP/1.1 200 OK\r\n", Times("X-Slow: h\r\n", 20), 100, "Content-Length: 2\r\n\r\nhh")}, "hh", true},
        {"trailer lines trickling in",
         {Trickle(Chunked + "2\r\ntt\r\n0\r\n", Times("X-Slow: t\r\n", 20), 100, "\r\n")}, "tt", true},
        {"trailer lines without end",
         {TRawServer::Whole(Chunked + "2\r\ntt\r\n0\r\n" + Lines("X-Trailer", 300 * 1024) + "\r\n", true)}},
        {"a header block without end",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\n" + Lines("X-Pad", 300 * 1024) + "\r\n", true)}},
        {"Content-Length 1e20 with 100 bytes and close",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\nContent-Length: 1e20\r\n\r\n" + std::string(100, 'e'), true)}},
        {"Content-Length 5abc",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\nContent-Length: 5abc\r\n\r\n" + std::string(100, 'e'), true)}},
        {"Content-Length 0x10",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n\r\n" + std::string(100, 'e'), true)}},
        {"two Content-Lengths, 10 and 20",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 20\r\n\r\n" +
                                std::string(100, 'e'),
                            true)}},
        {"Transfer-Encoding gzip, then chunked on a second line",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "5\r\ngzzzz\r\n0\r\n\r\n")}},
        {"Transfer-Encoding with a blank before its colon, and a Content-Length",
         {TRawServer::Whole("HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\nContent-Length: 10\r\n\r\n"
                            "5\r\nhello\r\n0\r\n\r\n")}},
        {"103 Early Hints before the answer",
         {TRawServer::Whole("HTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\n" + Answer200("early"))}, "early"},
        {"a chunk size with leading zeros",
         {TRawServer::Whole(Chunked + "0000000000000005\r\nzeros\r\n0\r\n\r\n")}, "zeros"},
        {"Content-Encoding br", {TRawServer::Whole(Answer200(Previous + " in br", "Content-Encoding: br\r\n"))}},
        {"Content-Encoding gzip, gzip",
         {TRawServer::Whole(Answer200(Compress(Compress(body, TCodedForm::cfGzip), TCodedForm::cfGzip),
                                      "Content-Encoding: gzip, gzip\r\n"))}},
        // 65 KB on the wire.
        {"a gzip bomb of 64 MiB and one byte",
         {TRawServer::Whole(Answer200(Compress(std::string(64 * 1024 * 1024 + 1, '\0'), TCodedForm::cfGzip),
                                      "Content-Encoding: gzip\r\n"))}},
#ifndef _WIN32
        {"a save that fails half-way (2 KiB file-size limit)", {TRawServer::Whole(Answer200(body))}, "", false, 2048},
#endif
    };
}

class FetchHostile : public TFetchTest {};

TEST_F(FetchHostile, EachCaseEndsAsExpectedAndTheWindowKeepsProcessingEvents)
{
    milliseconds longestGap(0);
    for (const THostileCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        std::ofstream(Picture(), std::ios::binary) << Previous;
        TForm1 form;
        TRawServer server(c.Script);
        PointAt(form, server);

        // The gap is measured between ticks that both fall inside the Get.
        milliseconds gap(0);
        Clock::time_point lastTick{};
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            if (!form.IdHTTP1->Busy()) {
                lastTick = {};
                return;
            }
            if (lastTick != Clock::time_point{})
                gap = std::max(gap, std::chrono::duration_cast<milliseconds>(now - lastTick));
            lastTick = now;
        });
        ticker.start(10);
        {
#ifndef _WIN32
            std::optional<TFileSizeLimit> limit;
            if (c.FileSizeLimit) limit.emplace(c.FileSizeLimit);
#endif
            form.Button1->click();
        }
        ticker.stop();

        EXPECT_EQ(ReadFile(Picture()), c.Stored.empty() ? Previous : c.Stored);
        EXPECT_EQ(Files(), std::vector<std::string>{"gis.png"});
        EXPECT_FALSE(form.IdHTTP1->Busy());
        if (c.Trickles) {
            // Not a speed measurement: events are bound to run once per
            // 250 ms slice; the margin only absorbs a loaded machine.
            EXPECT_LT(gap, milliseconds(400));
            longestGap = std::max(longestGap, gap);
        }
    }
    std::printf("longest gap between processed events while a server trickled: %lld ms\n",
                static_cast<long long>(longestGap.count()));
    RecordProperty("longest_event_gap_ms", int(longestGap.count()));
}

TEST_F(FetchHostile, AClosingDuringATrickleEndsTheProgramWithinOneSlice)
{
    std::ofstream(Picture(), std::ios::binary) << Previous;
    TForm1 form;
    // A body byte every 200 ms for ten seconds.
    TRawServer server({Trickle("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n", Times("b", 50), 200)});
    PointAt(form, server);
    form.show();

    // The close is asked for 1 s into the trickle, as a close box would.
    const Clock::time_point asked = Clock::now() + milliseconds(1000);
    QTimer::singleShot(1000, &form, [&] { form.close(); });
    EXPECT_TRUE(RunEventLoopUntilQuit([&] { form.Button1->click(); }, 8000));
    const milliseconds took = std::chrono::duration_cast<milliseconds>(Clock::now() - asked);

    // One slice is 250 ms; the margin only absorbs a loaded machine.
    EXPECT_LT(took, milliseconds(400));
    EXPECT_FALSE(form.IdHTTP1->Busy());
    // The abandoned fetch wrote nothing, so the earlier picture is not this
    // run's to delete.
    EXPECT_EQ(ReadFile(Picture()), Previous);
}

TEST_F(FetchHostile, APressDuringATrickleStartsTheNextFetchWithinOneSlice)
{
    TForm1 form;
    TRawServer server({Trickle("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n", Times("b", 50), 200),
                       TRawServer::Whole(Answer200("second"))});
    PointAt(form, server);

    const Clock::time_point asked = Clock::now() + milliseconds(1000);
    QTimer::singleShot(1000, &form, [&] { form.Button1->click(); });
    form.Button1->click();  // returns once the second fetch has ended
    const milliseconds took = std::chrono::duration_cast<milliseconds>(Clock::now() - asked);

    // One slice, and a fetch from a server that answers at once.
    EXPECT_LT(took, milliseconds(400));
    EXPECT_EQ(ReadFile(Picture()), "second");
    EXPECT_EQ(server.Requests().size(), 2u);
}

// What the fetch logs while it lives; its messages are on only when asked.
class TFetchLog {
public:
    explicit TFetchLog(bool on)
    {
        FSink = &Said;
        FPrevious = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (context.category && std::string(context.category) == "weather.fetch") FSink->push_back(text.toStdString());
        });
        if (on) QLoggingCategory::setFilterRules(QStringLiteral("weather.fetch.info=true"));
    }
    ~TFetchLog()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(FPrevious);
        FSink = nullptr;
    }
    TFetchLog(const TFetchLog&) = delete;
    TFetchLog& operator=(const TFetchLog&) = delete;

    std::vector<std::string> Said;

private:
    static inline std::vector<std::string>* FSink = nullptr;
    QtMessageHandler FPrevious;
};

TEST_F(FetchHostile, AFailedFetchSaysWhyOnlyWhenItsLogIsOn)
{
    TRawServer server({TRawServer::Whole("HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nx"),
                       TRawServer::Whole("HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nx")});
    TForm1 form;
    PointAt(form, server);
    {
        TFetchLog log(false);
        form.Button1->click();
        EXPECT_TRUE(log.Said.empty());
    }
    TFetchLog log(true);
    form.Button1->click();
    ASSERT_EQ(log.Said.size(), 1u);
    EXPECT_NE(log.Said[0].find("EIdHTTPProtocolException: HTTP/1.1 404 Not Found"), std::string::npos) << log.Said[0];
}

// The coding is the server's text: the log shows it, escaped.
TEST_F(FetchHostile, ARefusedCodingIsNamedInTheLog)
{
    std::ofstream(Picture(), std::ios::binary) << Previous;
    TRawServer server({TRawServer::Whole(Answer200("coded", "Content-Encoding: br\x1b[2J\r\n")),
                       TRawServer::Whole(Answer200("coded", "Content-Encoding: gzip\r\nContent-Encoding: br\r\n"))});
    TForm1 form;
    PointAt(form, server);
    TFetchLog log(true);
    form.Button1->click();
    form.Button1->click();
    ASSERT_EQ(log.Said.size(), 2u);
    EXPECT_NE(log.Said[0].find("EIdContentEncoding: Unsupported Content-Encoding: br\\x1B[2J"), std::string::npos)
        << log.Said[0];
    EXPECT_NE(log.Said[1].find("EIdContentEncoding: Several content codings: gzip, br"), std::string::npos)
        << log.Said[1];
    EXPECT_EQ(ReadFile(Picture()), Previous);
}

}  // namespace
