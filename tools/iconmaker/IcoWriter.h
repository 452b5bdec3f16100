// Writes one 32-bit 48 x 48 image as a Windows icon file of a fixed layout:
// the icon directory with one entry, then the image block (bitmap header,
// bottom-up BGRA rows, AND mask), then the same image block a second time.
#pragma once

#include <QByteArray>
#include <QImage>

namespace iconmaker {

inline constexpr int IconSide = 48;
inline constexpr int DirectorySize = 6 + 16;                   // ICONDIR + one ICONDIRENTRY
inline constexpr int HeaderSize = 40;                          // BITMAPINFOHEADER
inline constexpr int ColourSize = IconSide * IconSide * 4;     // 9216
inline constexpr int MaskRowSize = ((IconSide + 31) / 32) * 4; // 48 bits padded to 32-bit words: 8
inline constexpr int MaskSize = MaskRowSize * IconSide;        // 384
inline constexpr int BlockSize = HeaderSize + ColourSize + MaskSize;  // 9640
inline constexpr int FileSize = DirectorySize + 2 * BlockSize;        // 19302

// The image block for IMAGE (48 x 48, any format; converted to straight ARGB).
QByteArray IconImageBlock(const QImage& image);

// The whole file: directory, block, block again.
QByteArray IconFile(const QImage& image);

}  // namespace iconmaker
