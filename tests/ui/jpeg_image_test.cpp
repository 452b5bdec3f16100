// The JPEG picture class, on the About window's picture (a baseline JFIF):
// its registration, its pixels next to Qt's own reading, and bad data.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <cstdint>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Picture.h"
#include "platform/core/Streams.h"
#include "common/TestFiles.h"
#include "platform/ui/JPEGImage.h"

namespace {

// Writing leaves the position at the end, so the stream is rewound before it is handed over; a
// load would otherwise start behind the last byte.
platform::TMemoryStream streamOf(const std::vector<std::uint8_t>& bytes)
{
    platform::TMemoryStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    stream.SetPosition(0);
    return stream;
}

}  // namespace

TEST(JPEGImage, RegisteredForBothExtensionsWhateverTheCase)
{
    // Compares addresses: the lookup must return the very class object of TJPEGImage, not merely
    // an equal one.
    for (const char* ext : {"jpg", "JPG", "jpeg", "Jpeg"})
        EXPECT_EQ(platform::TPicture::FindGraphicClass(ext), &platform::TJPEGImage::Class) << ext;
}

TEST(JPEGImage, DecodesTheAssetInto24BitPixelsAsQtReadsThem)
{
    platform::TPicture picture;
    picture.LoadFromFile(AboutPicturePath);
    // The cast gives null if the picture holds another class, and the assertion then stops the
    // test before the pointer is used.
    auto* jpeg = dynamic_cast<platform::TJPEGImage*>(picture.Graphic());
    ASSERT_NE(jpeg, nullptr);
    ASSERT_EQ(jpeg->Width(), 319);
    ASSERT_EQ(jpeg->Height(), 163);
    const platform::TBitmap& bitmap = jpeg->Bitmap();
    ASSERT_EQ(bitmap.PixelFormat(), platform::TPixelFormat::pf24bit);

    const QImage reference(QString::fromStdString(AboutPicturePath.string()), "JPEG");
    ASSERT_EQ(reference.size(), QSize(319, 163));
    for (int y = 0; y < 163; ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < 319; ++x) {
            const QRgb want = reference.pixel(x, y);
            // Pixels are three bytes in the order blue, green, red, so pixel x = 2 starts at byte
            // 6 of its row. ASSERT ends the test at the first difference instead of reporting up
            // to 51,997 pixels.
            ASSERT_EQ(row[x * 3 + 0], qBlue(want)) << x << "," << y;
            ASSERT_EQ(row[x * 3 + 1], qGreen(want)) << x << "," << y;
            ASSERT_EQ(row[x * 3 + 2], qRed(want)) << x << "," << y;
        }
    }
}

TEST(JPEGImage, BadDataRaisesAndKeepsThePreviousPicture)
{
    const auto good = AboutPictureBytes();
    platform::TJPEGImage jpeg;
    auto stream = streamOf(good);
    jpeg.LoadFromStream(stream);
    ASSERT_EQ(jpeg.Width(), 319);

    const std::vector<std::uint8_t> cases[] = {
        {},                                             // nothing at all
        {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},  // another format's signature
        {good.begin(), good.begin() + 200},             // cut inside the headers
    };
    // One jpeg object goes through all the cases, so each failed load also has to leave it fit for
    // the next. The trace shows the byte count (0, 8 or 200), which tells the cases apart.
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        auto bad = streamOf(bytes);
        EXPECT_THROW(jpeg.LoadFromStream(bad), platform::EInvalidGraphic);
        EXPECT_EQ(jpeg.Width(), 319);
        EXPECT_EQ(jpeg.Height(), 163);
    }
}
