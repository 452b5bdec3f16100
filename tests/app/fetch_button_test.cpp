// Pressing "Погода" against a raw loopback server standing in for the
// informer: the stored file, the bar, the window during a stall, a second
// press during a fetch, and a close during a fetch.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/Unit1.h"
#include "common/QtApp.h"
#include "common/TestFiles.h"
#include "net/support/RawServer.h"
#include "platform/graphics/Picture.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"

using testing_support::TRawServer;

namespace {

std::string PngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(30, 120, 200, 180));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class FetchButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureQtApp();
        FHere = std::filesystem::current_path();
        Dir = ScratchPath("fetch_button_" +
                          std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
        std::filesystem::current_path(Dir);
        PictureDirectory.clear();
        WrittenPictureFile.clear();
        Form = std::make_unique<TForm1>();
    }
    void TearDown() override
    {
        Form.reset();
        PictureDirectory.clear();
        WrittenPictureFile.clear();
        std::filesystem::current_path(FHere);
        std::filesystem::remove_all(Dir);
    }
    void PointAt(const TRawServer& server)
    {
        Form->IdHTTP1->MapToLoopback(QUrl(QString::fromLatin1(InformerUrl)).host().toStdString(), 80, server.Port());
    }
    std::filesystem::path Picture() const { return Dir / "gis.png"; }

    // Runs action once, from an event dispatched while the first answer
    // stalls: its head and part of its body have arrived (the bar shows them).
    void WhenStalled(const std::function<void()>& action, int barValue)
    {
        FStallWatch.setInterval(20);
        QObject::connect(&FStallWatch, &QTimer::timeout, Form.get(), [this, action, barValue] {
            if (!Form->IdHTTP1->Busy() || Form->ProgressBar1->value() != barValue) return;
            FStallWatch.stop();
            action();
        });
        FStallWatch.start();
    }

    std::filesystem::path Dir;
    std::unique_ptr<TForm1> Form;

private:
    std::filesystem::path FHere;
    QTimer FStallWatch;
};

TEST_F(FetchButton, StoresTheBodyAndMovesTheBarOrLeavesTheOldFile)
{
    const std::string png = PngBytes(40, 30);
    TRawServer server({TRawServer::Whole(Answer200(png)),
                       TRawServer::Whole("HTTP/1.1 404 Not Found\r\nContent-Length: 8\r\n\r\nmissing!"),
                       TRawServer::Whole("HTTP/1.1 200 OK\r\n\r\nuntil-close", true)});
    PointAt(server);

    Form->Button1->click();
    EXPECT_EQ(PictureDirectory, Dir);
    EXPECT_EQ(ReadFile(Picture()), png);
    EXPECT_EQ(Form->ProgressBar1->maximum(), int(png.size()));
    EXPECT_EQ(Form->ProgressBar1->value(), int(png.size()));
    if (platform::TPicture::FindGraphicClass("png")) {
        EXPECT_EQ(Form->Image1->size(), QSize(40, 30));
    }

    // An error answer writes nothing; the bar shows its body's progress.
    Form->Button1->click();
    EXPECT_EQ(ReadFile(Picture()), png);
    EXPECT_EQ(Form->ProgressBar1->maximum(), 8);
    EXPECT_EQ(Form->ProgressBar1->value(), 8);

    // A body without a length is stored, and the bar stays empty.
    Form->Button1->click();
    EXPECT_EQ(ReadFile(Picture()), "until-close");
    EXPECT_EQ(Form->ProgressBar1->value(), Form->ProgressBar1->minimum());
    EXPECT_EQ(server.Requests().size(), 3u);
}

// Closing deletes the gis.png this run saved and never one that was there
// before: a failed fetch records the folder but leaves the file the user's.
TEST_F(FetchButton, ClosingDeletesOnlyAPictureThisRunSaved)
{
    const std::string png = PngBytes(6, 5);
    const auto missing = TRawServer::Whole("HTTP/1.1 404 Not Found\r\nContent-Length: 8\r\n\r\nmissing!");
    TRawServer server({missing, TRawServer::Whole(Answer200(png)), missing});
    PointAt(server);
    std::ofstream(Picture(), std::ios::binary) << "kept by the user";

    Form->Button1->click();
    EXPECT_EQ(PictureDirectory, Dir);
    Form->show();
    EXPECT_TRUE(RunEventLoopUntilQuit([&] { Form->close(); }));
    EXPECT_EQ(ReadFile(Picture()), "kept by the user");

    // Saved, then a failed fetch: the file on disk is still this run's own.
    Form->Button1->click();
    Form->Button1->click();
    EXPECT_EQ(ReadFile(Picture()), png);
    Form->show();
    EXPECT_TRUE(RunEventLoopUntilQuit([&] { Form->close(); }));
    EXPECT_FALSE(std::filesystem::exists(Picture()));
    EXPECT_EQ(server.Requests().size(), 3u);
}

// A folder whose name is not ASCII (a Russian user's profile folder, say):
// the picture is stored and shown there, and closing deletes it there.
TEST_F(FetchButton, WorksInAFolderWithACyrillicName)
{
    const std::filesystem::path town = Dir / std::filesystem::path(u8"Вельмирск");
    std::filesystem::create_directories(town);
    std::filesystem::current_path(town);
    const std::string png = PngBytes(12, 7);
    TRawServer server({TRawServer::Whole(Answer200(png))});
    PointAt(server);

    Form->Button1->click();
    EXPECT_EQ(PictureDirectory, town);
    EXPECT_EQ(ReadFile(town / "gis.png"), png);
    if (platform::TPicture::FindGraphicClass("png")) {
        EXPECT_EQ(Form->Image1->size(), QSize(12, 7));
    }

    Form->show();
    EXPECT_TRUE(RunEventLoopUntilQuit([&] { Form->close(); }));
    EXPECT_FALSE(std::filesystem::exists(town / "gis.png"));
    EXPECT_TRUE(std::filesystem::exists(town));
}

TEST_F(FetchButton, TheWindowLivesWhileTheAnswerStalls)
{
    TRawServer server({TRawServer::Answer{
        {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", 0}, {"67890", 700}}, false}});
    PointAt(server);
    int ticksDuringFetch = 0;
    int barDuringStall = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!Form->IdHTTP1->Busy()) return;
        ++ticksDuringFetch;
        barDuringStall = Form->ProgressBar1->value();
    });
    timer.start(50);

    Form->Button1->click();
    EXPECT_GE(ticksDuringFetch, 1);
    EXPECT_EQ(barDuringStall, 5);
    EXPECT_EQ(ReadFile(Picture()), "1234567890");
}

TEST_F(FetchButton, APressDuringAStallStartsAFreshFetch)
{
    const std::string stalledTail(4, 'z');
    TRawServer server({TRawServer::Answer{
                           {{"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nfirst", 0}, {stalledTail, 10000}}, false},
                       TRawServer::Whole(Answer200("second"))});
    PointAt(server);
    WhenStalled([&] { Form->Button1->click(); }, 5);

    const auto started = std::chrono::steady_clock::now();
    Form->Button1->click();
    const auto took = std::chrono::steady_clock::now() - started;

    // Not a speed measurement: the first answer's tail is ten seconds away,
    // so finishing well before it shows the first exchange was abandoned.
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(ReadFile(Picture()), "second");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Connection, 1);
    EXPECT_FALSE(Form->IdHTTP1->Busy());
}

TEST_F(FetchButton, ClosingDuringAFetchEndsItAtOnceAndKeepsTheEarlierPicture)
{
    std::ofstream(Picture()) << "from an earlier fetch";
    TRawServer server({TRawServer::Answer{
        {{"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nfirst", 0}, {"tail", 10000}}, false}});
    PointAt(server);
    Form->show();
    WhenStalled([&] { Form->close(); }, 5);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(RunEventLoopUntilQuit([&] { Form->Button1->click(); }, 8000));
    const auto took = std::chrono::steady_clock::now() - started;

    // As above: the answer's tail would come after ten seconds.
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(PictureDirectory, Dir);
    EXPECT_EQ(ReadFile(Picture()), "from an earlier fetch");
    EXPECT_FALSE(Form->IdHTTP1->Busy());
}

}  // namespace
