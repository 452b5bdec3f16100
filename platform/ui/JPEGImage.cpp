#include "platform/ui/JPEGImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <limits>

#include "platform/graphics/Bitmap.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Picture.h"
#include "platform/core/Streams.h"
#include "platform/ui/NamedFormat.h"

namespace platform {

const TGraphicClass TJPEGImage::Class{"TJPEGImage", [] { return std::unique_ptr<TGraphic>(new TJPEGImage()); }};

namespace {

// Module start-up and end: the picture holder finds the class by extension.
struct TJPEGRegistration {
    TJPEGRegistration() {
        TPicture::RegisterFileFormat("jpeg", "JPEG Image File", TJPEGImage::Class);
        TPicture::RegisterFileFormat("jpg", "JPEG Image File", TJPEGImage::Class);
    }
    ~TJPEGRegistration() { TPicture::UnregisterGraphicClass(TJPEGImage::Class); }
};
const TJPEGRegistration registration;

}  // namespace

TJPEGImage::TJPEGImage() : FBitmap(std::make_unique<TBitmap>()) {}

TJPEGImage::~TJPEGImage() = default;

std::int32_t TJPEGImage::Width() const { return FBitmap->Width(); }
std::int32_t TJPEGImage::Height() const { return FBitmap->Height(); }

void TJPEGImage::LoadFromStream(TStream& stream)
{
    // QByteArray sizes are signed and bounded; the stream says how much it
    // really holds, so nothing is allocated on the data's own say-so.
    const std::int64_t size = stream.Remaining();
    if (size > std::numeric_limits<qsizetype>::max() / 2) throw EInvalidGraphic(SJPEGError, {"File too large"});
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    stream.ReadBuffer(data.data(), size);

    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    ReadOnlyAs(reader, "jpeg");
    reader.setAutoTransform(false);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw EInvalidGraphic(SJPEGError, {reader.errorString().toStdString()});
    image = image.convertToFormat(QImage::Format_BGR888);  // pf24bit order: blue, green, red

    // Decode into a fresh bitmap so that a failure keeps the old picture.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(image.width(), image.height());
    const std::size_t rowBytes = std::size_t(image.width()) * 3;
    for (std::int32_t y = 0; y < image.height(); ++y) std::memcpy(bitmap->ScanLine(y), image.constScanLine(y), rowBytes);

    FBitmap = std::move(bitmap);
    Changed();
}

void TJPEGImage::DrawToCanvas(TCanvas& canvas, const TRect& rect) { FBitmap->DrawToCanvas(canvas, rect); }

}  // namespace platform
