// The whole road of a fetch through the PNG reader: a picture from the
// informer appears in Image1 at its size, and a malformed one that follows
// is stored but leaves the shown picture as it was; a picture sent gzip- or
// deflate-coded is stored decoded and shown.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "FetchTest.h"
#include "app/Unit1.h"
#include "common/QtApp.h"
#include "common/TestFiles.h"
#include "net/support/Compress.h"
#include "net/support/RawServer.h"
#include "platform/graphics/Picture.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"

using testing_support::TRawServer;

namespace {

// Encodes a picture in memory whose colour depends on position, so a shifted, flipped or cropped
// copy shows up. With the factor 4 each side can be at most 64 pixels: 63 * 4 = 252 still fits a
// colour channel.
std::string RgbPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);  // written as colour type 2
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixelColor(x, y, QColor(x * 4, y * 4, 100));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class FetchPicture : public TFetchTest {};

}  // namespace

TEST_F(FetchPicture, ShowsTheFetchedPngAndKeepsItWhenAMalformedOneFollows)
{
    ASSERT_NE(platform::TPicture::FindGraphicClass("png"), nullptr) << "the reader registers itself at start-up";

    const std::string good = RgbPng(37, 21);
    std::string broken = good;
    broken[29] ^= 0x01;  // inside IHDR's CRC
    TForm1 form;
    TRawServer server({TRawServer::Whole(Answer200(good)), TRawServer::Whole(Answer200(broken))});
    PointAt(form, server);

    form.Button1->click();
    ASSERT_EQ(form.Image1->size(), QSize(37, 21));
    const platform::TGraphic* shown = form.Image1->Picture().Graphic();
    QImage pixels = form.Image1->Render();
    EXPECT_EQ(pixels.pixelColor(0, 0), QColor(0, 0, 100));
    EXPECT_EQ(pixels.pixelColor(36, 20), QColor(144, 80, 100));

    form.Button1->click();
    EXPECT_EQ(ReadFile(Picture()), broken);
    EXPECT_EQ(form.Image1->Picture().Graphic(), shown);
    EXPECT_EQ(form.Image1->size(), QSize(37, 21));
    EXPECT_EQ(form.Image1->Render(), pixels);
}

TEST_F(FetchPicture, ACodedAnswerIsStoredDecodedAndShown)
{
    using testing_support::Compress;
    using testing_support::TCodedForm;
    const std::string first = RgbPng(37, 21);
    const std::string second = RgbPng(12, 30);
    TForm1 form;
    TRawServer server({TRawServer::Whole(Answer200(Compress(first, TCodedForm::cfGzip), "Content-Encoding: gzip\r\n")),
                       TRawServer::Whole(Answer200(Compress(second, TCodedForm::cfRaw), "Content-Encoding: deflate\r\n"))});
    PointAt(form, server);

    form.Button1->click();
    EXPECT_TRUE(ReadFile(Picture()) == first);
    EXPECT_EQ(form.Image1->size(), QSize(37, 21));
    EXPECT_EQ(form.Image1->Render().pixelColor(36, 20), QColor(144, 80, 100));
    form.Button1->click();
    EXPECT_TRUE(ReadFile(Picture()) == second);
    EXPECT_EQ(form.Image1->size(), QSize(12, 30));
}
