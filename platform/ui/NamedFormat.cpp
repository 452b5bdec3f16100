/*
 * Pins a Qt image reader to one named format, and gathers an icon from the images of an ICO file.
 */
#include "platform/ui/NamedFormat.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace platform {

void ReadOnlyAs(QImageReader& reader, const QByteArray& format)
{
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
}

QIcon LoadIcoFile(const QString& path)
{
    QImageReader reader(path);
    ReadOnlyAs(reader, "ico");
    QIcon icon;
    // One image per entry of the file's directory.
    const int count = reader.imageCount();
    // A count of zero or less skips the loop and leaves the icon empty. An image that does not
    // decode is left out, while a failed jump ends the loop.
    for (int i = 0; i < count && reader.jumpToImage(i); ++i) {
        QImage image;
        if (reader.read(&image) && !image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace platform
