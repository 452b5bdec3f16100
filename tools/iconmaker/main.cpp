// Draws the program's icon, a sun half hidden behind a cloud, and writes it
// as a Windows icon file (and, on request, as a PNG preview).
#include "IcoWriter.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QLinearGradient>
#include <QtMath>

#include <cstdio>

namespace {

// Everything is laid out on the 48-pixel grid; fractional coordinates keep
// the antialiased edges crisp at this size.
void drawSun(QPainter& p) {
    const QPointF centre(18.0, 17.5);

    QPen rayPen(QColor(0xF5, 0xA6, 0x23), 2.6, Qt::SolidLine, Qt::RoundCap);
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
    p.setPen(QPen(QColor(0xE0, 0x8A, 0x10), 1.0));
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

void drawCloud(QPainter& p) {
    const QPainterPath cloud = cloudShape();

    // A soft shadow under the cloud separates it from the sun.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 60, 90, 60));
    p.drawPath(cloud.translated(0.8, 1.4));

    QLinearGradient body(0.0, 16.0, 0.0, 41.0);
    body.setColorAt(0.0, QColor(0xFF, 0xFF, 0xFF));
    body.setColorAt(0.6, QColor(0xEE, 0xF3, 0xF9));
    body.setColorAt(1.0, QColor(0xC4, 0xD1, 0xE0));
    p.setPen(QPen(QColor(0x7A, 0x8C, 0xA3), 1.1));
    p.setBrush(body);
    p.drawPath(cloud);
}

QImage drawIcon() {
    QImage image(iconmaker::IconSide, iconmaker::IconSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawSun(p);
    drawCloud(p);
    p.end();
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: iconmaker OUT.ico [PREVIEW.png]\n");
        return 2;
    }
    const QImage icon = drawIcon();
    const QByteArray bytes = iconmaker::IconFile(icon);

    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "iconmaker: cannot write %s\n", argv[1]);
        return 1;
    }
    out.close();
    if (argc >= 3 && !icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "iconmaker: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
