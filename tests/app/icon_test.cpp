// The program's icon file: its exact byte layout, and that Qt's icon reader
// sees the image the layout holds.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <cstdint>
#include <filesystem>

namespace {

const std::filesystem::path IconPath =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "app" / "assets" / "weather.ico";

constexpr int BlockOffset = 22;
constexpr int BlockSize = 9640;
constexpr int ColourOffset = BlockOffset + 40;
constexpr int MaskOffset = ColourOffset + 48 * 48 * 4;

QByteArray iconBytes() {
    QFile f(QString::fromStdString(IconPath.string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

std::uint32_t u16(const QByteArray& b, int at) {
    return std::uint8_t(b[at]) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}

std::uint32_t u32(const QByteArray& b, int at) { return u16(b, at) | u16(b, at + 2) << 16; }

}  // namespace

TEST(IconFile, HasTheFixedLayout) {
    const QByteArray b = iconBytes();
    ASSERT_EQ(b.size(), 19302) << IconPath;

    // ICONDIR: reserved, type icon, one entry.
    EXPECT_EQ(u16(b, 0), 0u);
    EXPECT_EQ(u16(b, 2), 1u);
    EXPECT_EQ(u16(b, 4), 1u);
    // ICONDIRENTRY: 48 x 48, no palette, 1 plane, 32 bits, block size and offset.
    EXPECT_EQ(std::uint8_t(b[6]), 48);
    EXPECT_EQ(std::uint8_t(b[7]), 48);
    EXPECT_EQ(std::uint8_t(b[8]), 0);
    EXPECT_EQ(std::uint8_t(b[9]), 0);
    EXPECT_EQ(u16(b, 10), 1u);
    EXPECT_EQ(u16(b, 12), 32u);
    EXPECT_EQ(u32(b, 14), std::uint32_t(BlockSize));
    EXPECT_EQ(u32(b, 18), std::uint32_t(BlockOffset));

    // BITMAPINFOHEADER: 40 bytes, 48 wide, 96 high (colour + mask), 32-bit, uncompressed.
    EXPECT_EQ(u32(b, BlockOffset + 0), 40u);
    EXPECT_EQ(u32(b, BlockOffset + 4), 48u);
    EXPECT_EQ(u32(b, BlockOffset + 8), 96u);
    EXPECT_EQ(u16(b, BlockOffset + 12), 1u);
    EXPECT_EQ(u16(b, BlockOffset + 14), 32u);
    EXPECT_EQ(u32(b, BlockOffset + 16), 0u);

    // The image block is stored twice in a row, filling the file exactly.
    EXPECT_EQ(BlockOffset + 2 * BlockSize, b.size());
    EXPECT_EQ(b.mid(BlockOffset, BlockSize), b.mid(BlockOffset + BlockSize, BlockSize));
}

TEST(IconFile, MaskMatchesAlphaAndImageIsDrawn) {
    const QByteArray b = iconBytes();
    ASSERT_EQ(b.size(), 19302);
    int transparent = 0, opaque = 0;
    for (int row = 0; row < 48; ++row) {  // bottom-up in both planes
        for (int x = 0; x < 48; ++x) {
            const std::uint8_t alpha = std::uint8_t(b[ColourOffset + (row * 48 + x) * 4 + 3]);
            const bool maskBit = (std::uint8_t(b[MaskOffset + row * 8 + x / 8]) >> (7 - x % 8)) & 1;
            EXPECT_EQ(maskBit, alpha == 0) << "row " << row << " x " << x;
            transparent += alpha == 0;
            opaque += alpha == 255;
        }
        // The padding bits of each mask row stay clear.
        EXPECT_EQ(b[MaskOffset + row * 8 + 6], 0);
        EXPECT_EQ(b[MaskOffset + row * 8 + 7], 0);
    }
    // A real picture: a transparent surround and a solid body.
    EXPECT_GT(transparent, 300);
    EXPECT_GT(opaque, 800);
}

TEST(IconFile, QtReadsTheImageTheBlockHolds) {
    const QByteArray b = iconBytes();
    ASSERT_EQ(b.size(), 19302);
    QImage image;
    ASSERT_TRUE(image.loadFromData(b, "ICO"));
    ASSERT_EQ(image.size(), QSize(48, 48));
    ASSERT_TRUE(image.hasAlphaChannel());
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 48; ++y) {
        const int at = ColourOffset + ((47 - y) * 48) * 4;
        for (int x = 0; x < 48; ++x) {
            const auto* px = reinterpret_cast<const std::uint8_t*>(b.constData()) + at + x * 4;
            // Qt keeps a partly transparent pixel premultiplied and picks its
            // SIMD path by processor, so undoing that may round a colour by
            // one; alpha, and every opaque or clear pixel, stay exact.
            const QRgb got = image.pixel(x, y);
            ASSERT_EQ(qAlpha(got), px[3]) << x << "," << y;
            const int slack = px[3] == 0 || px[3] == 255 ? 0 : 1;
            EXPECT_NEAR(qRed(got), px[2], slack) << x << "," << y;
            EXPECT_NEAR(qGreen(got), px[1], slack) << x << "," << y;
            EXPECT_NEAR(qBlue(got), px[0], slack) << x << "," << y;
        }
    }
}
