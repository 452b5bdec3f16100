#include "IcoWriter.h"

#include <cstdint>
#include <stdexcept>

namespace iconmaker {
namespace {

void putU16(QByteArray& out, std::uint16_t v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void putU32(QByteArray& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.append(char((v >> shift) & 0xFF));
}

}  // namespace

QByteArray IconImageBlock(const QImage& source) {
    if (source.width() != IconSide || source.height() != IconSide)
        throw std::invalid_argument("icon image must be 48 x 48");
    // Icon colour data is straight (not premultiplied) alpha.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);

    QByteArray out;
    out.reserve(BlockSize);

    // BITMAPINFOHEADER; the height counts the colour rows and the mask rows.
    putU32(out, HeaderSize);
    putU32(out, IconSide);
    putU32(out, 2 * IconSide);
    putU16(out, 1);   // planes
    putU16(out, 32);  // bits per pixel
    putU32(out, 0);   // BI_RGB
    putU32(out, ColourSize + MaskSize);
    putU32(out, 0);   // pixels per metre, x and y: unused for icons
    putU32(out, 0);
    putU32(out, 0);   // colours used
    putU32(out, 0);   // colours important

    // Colour rows, bottom row first, each pixel blue, green, red, alpha.
    for (int y = IconSide - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < IconSide; ++x) {
            out.append(char(qBlue(row[x])));
            out.append(char(qGreen(row[x])));
            out.append(char(qRed(row[x])));
            out.append(char(qAlpha(row[x])));
        }
    }

    // AND mask, bottom row first, most significant bit leftmost: a set bit
    // marks a fully transparent pixel for readers that ignore the alpha.
    for (int y = IconSide - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray bits(MaskRowSize, '\0');
        for (int x = 0; x < IconSide; ++x)
            if (qAlpha(row[x]) == 0) bits[x / 8] = char(bits[x / 8] | (0x80 >> (x % 8)));
        out.append(bits);
    }
    return out;
}

QByteArray IconFile(const QImage& image) {
    const QByteArray block = IconImageBlock(image);

    QByteArray out;
    out.reserve(FileSize);
    // ICONDIR: reserved, type 1 (icon), one image.
    putU16(out, 0);
    putU16(out, 1);
    putU16(out, 1);
    // ICONDIRENTRY.
    out.append(char(IconSide));  // width
    out.append(char(IconSide));  // height
    out.append('\0');            // palette colours: none
    out.append('\0');            // reserved
    putU16(out, 1);              // planes
    putU16(out, 32);             // bits per pixel
    putU32(out, BlockSize);
    putU32(out, DirectorySize);  // the block follows the directory at once

    out.append(block);
    // The layout carries the image block twice; readers go by the directory
    // entry and never look at the second copy.
    out.append(block);
    return out;
}

}  // namespace iconmaker
