#include "platform/ui/QtGlue.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include <cstring>

#include "platform/graphics/Bitmap.h"
#include "platform/ui/Accessibility.h"

namespace platform {

TColor ToTColor(const QColor& color)
{
    return RGB(std::uint8_t(color.red()), std::uint8_t(color.green()), std::uint8_t(color.blue()));
}

QColor ToQColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QImage ToQImage(const TBitmap& source)
{
    const TBitmap* bitmap = &source;
    TBitmap converted;
    if (source.PixelFormat() != TPixelFormat::pfDevice && source.PixelFormat() != TPixelFormat::pf32bit) {
        converted.Assign(source);
        converted.SetPixelFormat(TPixelFormat::pfDevice);
        bitmap = &converted;
    }
    QImage image(bitmap->Width(), bitmap->Height(), QImage::Format_RGB32);
    for (std::int32_t y = 0; y < bitmap->Height(); ++y) {
        // Both layouts hold blue, green, red and a fourth byte; Qt wants that
        // byte at 255 for an opaque image.
        const std::uint8_t* from = bitmap->ScanLine(y);
        std::uint8_t* to = image.scanLine(y);
        std::memcpy(to, from, std::size_t(bitmap->Width()) * 4);
        for (std::int32_t x = 0; x < bitmap->Width(); ++x) to[x * 4 + 3] = 255;
    }
    return image;
}

namespace {

// Fills the window's client area with its button face colour.
void PaintFace(QWidget& window)
{
    QPalette face = window.palette();
    const QColor button = face.color(QPalette::Button);
    if (face.isBrushSet(QPalette::Active, QPalette::Window) && face.color(QPalette::Window) == button) return;
    face.setColor(QPalette::Window, button);
    window.setPalette(face);
}

// Keeps a window's face its button face colour when the palette changes
// while it runs (a theme switched between light and dark): the window's own
// Window colour would otherwise stay the old face while every control took
// the new palette.
class TFaceFollower : public QObject {
public:
    explicit TFaceFollower(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Setting the face raises one more change, which finds it in place.
        if (event->type() == QEvent::PaletteChange && watched == parent()) PaintFace(*static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

void DressAsForm(QWidget& window)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    window.setFont(font);

    PaintFace(window);
    window.setAutoFillBackground(true);
    new TFaceFollower(window);
}

void InstallToolkitSettings()
{
    InstallAccessibility();
    SetButtonFaceColor(ToTColor(QApplication::palette().color(QPalette::Button)));

    const QStringList families = QFontDatabase::families();
    for (const char* wanted : {"MS Sans Serif", "Arial"}) {
        if (!families.contains(QString::fromLatin1(wanted), Qt::CaseInsensitive))
            QFont::insertSubstitution(QString::fromLatin1(wanted), QStringLiteral("DejaVu Sans"));
    }
    // Liberation Sans has Arial's metrics, so texts laid out for Arial keep
    // their width (DejaVu Sans is about 15% wider and overflows the About
    // window's line).
    if (!families.contains(QStringLiteral("Arial"), Qt::CaseInsensitive) &&
        families.contains(QStringLiteral("Liberation Sans"), Qt::CaseInsensitive)) {
        QFont::removeSubstitutions(QStringLiteral("Arial"));
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    }
}

}  // namespace platform
