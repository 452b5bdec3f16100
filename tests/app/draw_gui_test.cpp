// The main window's picture area with a picture that has an alpha channel:
// the picture is blended over the panel's face colour, and painting it again
// gives the same pixels (never a blend over the previous drawing); a palette
// picture with tRNS is blended the same way.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

#include "app/Unit1.h"
#include "common/QtApp.h"
#include "platform/graphics/Bitmap.h"
#include "platform/core/Colors.h"
#include "platform/ui/Image.h"

namespace {

// floor((S·W + D·(256 − W)) / 256), the blend of one colour byte, with the
// weight W = A, and 256 for an opaque A = 255 (which shows exactly S).
int Blend(int s, int d, int a)
{
    const int w = a == 255 ? 256 : a;
    return (s * w + d * (256 - w)) / 256;
}

// A 7 × 5 picture whose alpha runs through transparent, opaque and the
// values between, each pixel in its own colour.
QRgb SourcePixel(int x, int y)
{
    static const int alphas[7] = {0, 255, 128, 1, 254, 77, 200};
    return qRgba(30 * x + 10, 250 - 40 * y, (x * 37 + y * 91) % 256, alphas[(x + y) % 7]);
}

void ExpectBlendedOverFace(const QImage& shown, platform::TColor face)
{
    ASSERT_EQ(shown.size(), QSize(7, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const QRgb s = SourcePixel(x, y);
            const QRgb got = shown.pixel(x, y);
            const int a = qAlpha(s);
            EXPECT_EQ(qRed(got), Blend(qRed(s), platform::GetRValue(face), a)) << x << ", " << y;
            EXPECT_EQ(qGreen(got), Blend(qGreen(s), platform::GetGValue(face), a)) << x << ", " << y;
            EXPECT_EQ(qBlue(got), Blend(qBlue(s), platform::GetBValue(face), a)) << x << ", " << y;
        }
}

}  // namespace

TEST(Image1Drawing, RgbaPictureIsBlendedOverTheFaceColourAndRepaintsAlike)
{
    EnsureQtApp();
    auto form = std::make_unique<TForm1>();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("rgba.png"));
    QImage source(7, 5, QImage::Format_ARGB32);  // straight alpha: written as RGBA samples
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) source.setPixel(x, y, SourcePixel(x, y));
    ASSERT_TRUE(source.save(file, "PNG"));

    form->Image1->Picture().LoadFromFile(file.toStdString());
    auto* picture = dynamic_cast<platform::TBitmap*>(form->Image1->Picture().Graphic());
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->PixelFormat(), platform::TPixelFormat::pf32bit);
    EXPECT_EQ(form->Image1->size(), QSize(7, 5));
    EXPECT_EQ(form->Image1->DestRect(), platform::Rect(0, 0, 7, 5));

    const platform::TColor face = platform::ColorToRGB(platform::clBtnFace);
    const QImage once = form->Image1->Render();
    ExpectBlendedOverFace(once, face);
    EXPECT_EQ(form->Image1->Render(), once);

    // Through the widget's own painting, twice.
    form->show();
    const QImage painted = form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ExpectBlendedOverFace(painted, face);
    form->Image1->repaint();
    EXPECT_EQ(form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32), painted);
}

TEST(Image1Drawing, PaletteInformerWithTransparencyShowsTheFaceInItsCorners)
{
    EnsureQtApp();
    auto form = std::make_unique<TForm1>();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("gis.png"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/fixtures/informer-palette-trns.png"), file));

    form->Image1->Picture().LoadFromFile(file.toStdString());
    auto* picture = dynamic_cast<platform::TBitmap*>(form->Image1->Picture().Graphic());
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->PixelFormat(), platform::TPixelFormat::pf32bit);
    ASSERT_EQ(form->Image1->size(), QSize(120, 150));

    // The corners' palette entry is a dark green with alpha 0; the panel's
    // middle is opaque.
    const QRgb face = QColor(platform::GetRValue(platform::ColorToRGB(platform::clBtnFace)),
                             platform::GetGValue(platform::ColorToRGB(platform::clBtnFace)),
                             platform::GetBValue(platform::ColorToRGB(platform::clBtnFace)))
                          .rgb();
    form->show();
    for (const QImage& shown : {form->Image1->Render().convertToFormat(QImage::Format_RGB32),
                                form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32)}) {
        for (const QPoint corner : {QPoint(0, 0), QPoint(119, 0), QPoint(0, 149), QPoint(119, 149)})
            EXPECT_EQ(shown.pixel(corner), face) << corner.x() << ", " << corner.y();
        EXPECT_NE(shown.pixel(60, 75), face);
    }
}
