/*
 * Paints a small weather picture for a given date and encodes it as PNG bytes in memory.
 * InformerPng calls DrawInformerPicture, which lays down the sky panel first, then the two text
 * lines, the weather sign and the temperature, each over what is already there. The date alone
 * decides the content: its month picks snow or sun, and its day number shifts the temperature.
 * Nothing is kept between calls.
 */
#include "InformerPicture.h"

#include <QBuffer>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int Width = 120;
constexpr int Height = 150;
constexpr int Margin = 5;  // fully transparent all round

// A plausible temperature for the day: the season's mean plus a few degrees
// that change from day to day, the same for the same date.
int TemperatureOf(const QDate& date)
{
    static const int monthlyMean[12] = {-9, -8, -3, 5, 12, 17, 19, 17, 11, 4, -2, -7};
    // The remainder is 0 to 8, so wobble runs from -4 to 4. For 1 January 2024 the Julian day is
    // 2460311, the remainder 1 and wobble -3, which with January's -9 gives -12.
    const int wobble = int((date.toJulianDay() * 7919) % 9) - 4;
    // month() counts from 1, hence the shift; the date has to be valid, or the table has no entry
    // for it.
    return monthlyMean[date.month() - 1] + wobble;
}

bool IsWinter(const QDate& date) { return date.month() == 12 || date.month() <= 2; }

void DrawSun(QPainter& p, QPointF centre, double radius)
{
    p.setPen(QPen(QColor(255, 200, 40), 2.0, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        p.drawLine(centre + QPointF(std::cos(a), std::sin(a)) * (radius + 3),
                   centre + QPointF(std::cos(a), std::sin(a)) * (radius + 8));
    }
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0, QColor(255, 240, 120));
    glow.setColorAt(1, QColor(255, 190, 30));
    // Without this the disc would be outlined in the ray pen.
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, radius, radius);
}

void DrawCloud(QPainter& p, QPointF at)
{
    QPainterPath cloud;
    cloud.setFillRule(Qt::WindingFill);  // overlapping puffs make one shape
    cloud.addEllipse(at + QPointF(0, 8), 14, 10);
    cloud.addEllipse(at + QPointF(14, 0), 15, 14);
    cloud.addEllipse(at + QPointF(28, 8), 13, 10);
    cloud.addRoundedRect(QRectF(at + QPointF(0, 6), QSizeF(28, 12)), 5, 5);
    p.setPen(QPen(QColor(150, 170, 190), 1.0));
    p.setBrush(QColor(250, 252, 255, 235));
    // simplified() merges the puffs into one outline; otherwise the pen would also trace their
    // edges inside the cloud.
    p.drawPath(cloud.simplified());
}

void DrawSnow(QPainter& p, QPointF at)
{
    p.setPen(QPen(QColor(255, 255, 255), 1.4, Qt::SolidLine, Qt::RoundCap));
    for (const QPointF flake : {QPointF(4, 0), QPointF(16, 6), QPointF(28, 1)}) {
        const QPointF c = at + flake;
        for (int i = 0; i < 3; ++i) {
            // Three strokes through the centre, 60 degrees apart, make a six-pointed flake.
            const double a = i * M_PI / 3;
            const QPointF d(std::cos(a) * 3.5, std::sin(a) * 3.5);
            p.drawLine(c - d, c + d);
        }
    }
}

}  // namespace

QImage DrawInformerPicture(const QDate& date)
{
    QImage image(Width, Height, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the margin is transparent only because of this
    // fill.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The half pixel puts the one-pixel border on whole pixels: the panel runs from 5.5 to 114.5
    // across and its border covers 5 to 115, clear of the margin.
    const QRectF panel(Margin + 0.5, Margin + 0.5, Width - 2 * Margin - 1, Height - 2 * Margin - 1);
    QLinearGradient sky(panel.topLeft(), panel.bottomLeft());
    sky.setColorAt(0, QColor(40, 110, 190, 235));
    sky.setColorAt(1, QColor(120, 180, 230, 200));
    p.setPen(QPen(QColor(20, 60, 120, 220), 1.0));
    p.setBrush(sky);
    p.drawRoundedRect(panel, 9, 9);

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(13);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(panel.left(), panel.top() + 6, panel.width(), 18), Qt::AlignHCenter, QStringLiteral("Вельмирск"));

    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(QColor(225, 238, 255));
    p.drawText(QRectF(panel.left(), panel.top() + 24, panel.width(), 14), Qt::AlignHCenter,
               date.toString(QStringLiteral("dd.MM.yyyy")));

    if (IsWinter(date)) {
        DrawCloud(p, QPointF(42, 62));
        DrawSnow(p, QPointF(46, 88));
    } else {
        // The sun goes first so that the cloud overlaps it.
        DrawSun(p, QPointF(68, 66), 11);
        DrawCloud(p, QPointF(36, 70));
    }

    const int t = TemperatureOf(date);
    // Zero gets no sign; the number itself is printed without one below.
    const QString sign = t > 0 ? QStringLiteral("+") : t < 0 ? QStringLiteral("\u2212") : QString();
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setPixelSize(24);
    big.setBold(true);
    p.setFont(big);
    p.setPen(Qt::white);
    p.drawText(QRectF(panel.left(), panel.bottom() - 40, panel.width(), 30), Qt::AlignHCenter,
               sign + QString::number(std::abs(t)) + QStringLiteral("\u00B0C"));
    // Painting ends here so that no painter is still active on the image while it is returned.
    p.end();
    return image;
}

QByteArray InformerPng(const QDate& date)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to tell it.
    DrawInformerPicture(date).save(&buffer, "PNG");
    return bytes;
}
