// Draws the program's icon, a sun half hidden behind a cloud, and writes it
// as a Windows icon file (and, on request, as a PNG preview), or as a PNG of
// another side for the desktop's icon theme:
//   iconmaker OUT.ico [PREVIEW.png]
//   iconmaker --png SIDE OUT.png
// Every side is drawn afresh from the shapes, not scaled from a picture;
// below 32 pixels the rays and outlines are drawn heavier and the shadow is
// left out, so that the icon stays legible in menus and panels.
#include "IcoWriter.h"
#include "platform/core/ConsoleText.h"
#include "platform/core/Utf8Text.h"
#include "tools/common/AtomicFile.h"
#include "tools/common/OffscreenGui.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QLinearGradient>
#include <QtMath>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Everything is laid out on the 48-pixel grid; fractional coordinates keep
// the antialiased edges crisp at this size.
// `small` marks the sides below 32 pixels.
void drawSun(QPainter& p, bool small) {
    const QPointF centre(18.0, 17.5);

    QPen rayPen(QColor(0xF5, 0xA6, 0x23), small ? 3.6 : 2.6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(rayPen);
    for (int i = 0; i < 8; ++i) {
        const double a = qDegreesToRadians(i * 45.0 - 22.5);
        const QPointF dir(std::cos(a), std::sin(a));
        p.drawLine(centre + dir * 12.5, centre + dir * 16.5);
    }

    QRadialGradient disc(centre - QPointF(2.5, 2.5), 11.0);
    disc.setColorAt(0.0, QColor(0xFF, 0xF3, 0x9A));
    disc.setColorAt(0.55, QColor(0xFF, 0xD2, 0x3F));
    disc.setColorAt(1.0, QColor(0xF7, 0xA8, 0x1B));
    p.setPen(QPen(QColor(0xE0, 0x8A, 0x10), small ? 1.8 : 1.0));
    p.setBrush(disc);
    p.drawEllipse(centre, 9.5, 9.5);
}

QPainterPath cloudShape() {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(QPointF(17.5, 33.0), 7.5, 7.5);
    path.addEllipse(QPointF(28.0, 26.5), 10.5, 10.5);
    path.addEllipse(QPointF(38.0, 32.0), 7.0, 7.0);
    path.addRoundedRect(QRectF(10.0, 31.0, 35.0 + 0.0, 9.5), 4.75, 4.75);
    return path.simplified();
}

void drawCloud(QPainter& p, bool small) {
    const QPainterPath cloud = cloudShape();

    // A soft shadow under the cloud separates it from the sun.
    if (!small) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 60, 90, 60));
        p.drawPath(cloud.translated(0.8, 1.4));
    }

    QLinearGradient body(0.0, 16.0, 0.0, 41.0);
    body.setColorAt(0.0, QColor(0xFF, 0xFF, 0xFF));
    body.setColorAt(0.6, QColor(0xEE, 0xF3, 0xF9));
    body.setColorAt(1.0, QColor(0xC4, 0xD1, 0xE0));
    p.setPen(QPen(QColor(0x7A, 0x8C, 0xA3), small ? 2.0 : 1.1));
    p.setBrush(body);
    p.drawPath(cloud);
}

QImage drawIcon(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / double(iconmaker::IconSide), side / double(iconmaker::IconSide));
    const bool small = side < 32;
    drawSun(p, small);
    drawCloud(p, small);
    p.end();
    return image;
}

// The error line names what it was given only in printable form: a control
// byte in an argument must not reach the terminal.
int cannotWrite(const char* path) {
    platform::PrintText(stderr, "iconmaker: cannot write %s\n", platform::PrintableText(path).c_str());
    return 1;
}

int writePng(const char* sideText, const char* path) {
    char* end = nullptr;
    const long side = std::strtol(sideText, &end, 10);
    if (*end != '\0' || side < 8 || side > 1024) {
        platform::PrintText(stderr, "iconmaker: the side must be 8 to 1024 pixels, not %s\n",
                     platform::PrintableText(sideText).c_str());
        return 2;
    }
    if (!tools::SaveImageAtomically(drawIcon(int(side)), path, "PNG")) return cannotWrite(path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing needs a GUI application but no display.
    tools::TOffscreenGui gui(argv[0]);
    if (argc == 4 && std::strcmp(argv[1], "--png") == 0) return writePng(argv[2], argv[3]);
    if (argc < 2 || argc > 3 || argv[1][0] == '-' || (argc == 3 && argv[2][0] == '-')) {
        platform::WriteText(stderr, "usage: iconmaker OUT.ico [PREVIEW.png]\n       iconmaker --png SIDE OUT.png\n");
        return 2;
    }
    const QImage icon = drawIcon(iconmaker::IconSide);
    if (!tools::WriteFileAtomically(argv[1], iconmaker::IconFile(icon))) return cannotWrite(argv[1]);
    if (argc == 3 && !tools::SaveImageAtomically(icon, argv[2], "PNG")) return cannotWrite(argv[2]);
    return 0;
}
