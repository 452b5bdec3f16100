/*
 * Paints a riverside town from back to front into one image: sky, clouds, hills, houses, church,
 * trees, embankment and at last the river. Later layers cover earlier ones, so the order of the
 * calls decides what hides what. Buildings and trees stand on BankY, and as y grows downwards
 * their heights are subtracted from it. The river comes last because it mirrors rows of a copy of
 * the finished land. Random choices come from generators with constant seeds, so an added or
 * removed draw changes everything drawn after it from the same generator.
 */
#include "TownScene.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cstdint>

namespace aboutpicture {
namespace {

// The skyline sits on the far bank; the river fills the foreground below it.
constexpr double BankY = 128.0;
// The 8 rows between BankY and here are the embankment. drawRiver subtracts the same 8 when it
// mirrors, so the three values have to change together.
constexpr double WaterY = 136.0;

// A small fixed-seed generator, so that the picture does not change between
// runs or library versions.
class Random {
public:
    explicit Random(std::uint32_t seed) : FState(seed) {}
    double Next() {
        // Unsigned arithmetic wraps modulo 2^32, which is part of the generator.
        FState = FState * 1664525u + 1013904223u;
        // Drops the low 8 bits, the least random ones of such a generator, and scales the other 24
        // to 0 up to but excluding 1. Seed 7 gives the state 1025555898, then 4006077 / 16777216,
        // about 0.239.
        return double(FState >> 8) / double(1u << 24);
    }
    double Range(double low, double high) { return low + (high - low) * Next(); }

private:
    std::uint32_t FState;
};

void drawSky(QPainter& p) {
    QLinearGradient sky(0, 0, 0, BankY);
    sky.setColorAt(0.0, QColor(0x3B, 0x7B, 0xC4));
    sky.setColorAt(0.65, QColor(0x8E, 0xC0, 0xE8));
    sky.setColorAt(1.0, QColor(0xE4, 0xEF, 0xF2));
    p.fillRect(QRectF(0, 0, PictureWidth, BankY + 1), sky);

    const QPointF sun(262, 30);
    QRadialGradient glow(sun, 46);
    glow.setColorAt(0.0, QColor(255, 250, 220, 230));
    glow.setColorAt(0.25, QColor(255, 240, 180, 120));
    // Fully transparent at radius 46, the radius of the ellipse, so the glow has no visible rim.
    glow.setColorAt(1.0, QColor(255, 240, 180, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(sun, 46, 46);
    p.setBrush(QColor(0xFF, 0xF6, 0xD0));
    p.drawEllipse(sun, 11, 11);
}

void drawCloud(QPainter& p, double x, double y, double scale) {
    QPainterPath cloud;
    // With the default odd-even rule the areas where two ellipses overlap would become holes.
    cloud.setFillRule(Qt::WindingFill);
    cloud.addEllipse(QPointF(x, y), 16 * scale, 9 * scale);
    cloud.addEllipse(QPointF(x + 14 * scale, y - 6 * scale), 13 * scale, 11 * scale);
    cloud.addEllipse(QPointF(x + 30 * scale, y - 1 * scale), 15 * scale, 9 * scale);
    cloud.addEllipse(QPointF(x + 44 * scale, y + 2 * scale), 10 * scale, 6 * scale);
    // Spans the cloud exactly: the second ellipse reaches up to 6 + 11 = 17 above y, the first
    // down to 9 below, both times scale.
    QLinearGradient shade(0, y - 17 * scale, 0, y + 9 * scale);
    shade.setColorAt(0.0, QColor(255, 255, 255, 235));
    shade.setColorAt(1.0, QColor(214, 226, 240, 210));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    // Drawn as one merged outline, the translucent brush covers each spot once, and overlaps do
    // not turn denser.
    p.drawPath(cloud.simplified());
}

void drawHills(QPainter& p) {
    QPainterPath far;
    far.moveTo(0, 104);
    far.cubicTo(40, 88, 85, 96, 120, 100);
    far.cubicTo(160, 90, 210, 86, 250, 98);
    far.cubicTo(280, 94, 300, 96, PictureWidth, 92);
    // Both hill outlines run down to BankY and back along it, which closes the curve into a filled
    // area.
    far.lineTo(PictureWidth, BankY);
    far.lineTo(0, BankY);
    far.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8F, 0xAE, 0xB8));
    p.drawPath(far);

    QPainterPath near;
    near.moveTo(0, 114);
    near.cubicTo(60, 104, 110, 112, 170, 110);
    near.cubicTo(220, 106, 270, 112, PictureWidth, 108);
    near.lineTo(PictureWidth, BankY);
    near.lineTo(0, BankY);
    near.closeSubpath();
    QLinearGradient green(0, 104, 0, BankY);
    green.setColorAt(0.0, QColor(0x6E, 0x9E, 0x5A));
    green.setColorAt(1.0, QColor(0x4F, 0x80, 0x44));
    p.setBrush(green);
    p.drawPath(near);
}

// Takes one draw each for wall, roof and gable, then one per window. The number of windows depends
// on the size, so a changed house also changes the houses and trees after it.
void drawHouse(QPainter& p, Random& rnd, double x, double width, double height) {
    static const std::array<QColor, 6> walls = {QColor(0xE8, 0xD8, 0xB0), QColor(0xD9, 0xA0, 0x6A),
                                                QColor(0xF2, 0xEA, 0xDA), QColor(0xC9, 0x7B, 0x5B),
                                                QColor(0xE6, 0xC8, 0x7A), QColor(0xB8, 0xC4, 0xC8)};
    static const std::array<QColor, 3> roofs = {QColor(0x9C, 0x3B, 0x2E), QColor(0x5E, 0x6E, 0x7A),
                                                QColor(0x7A, 0x4A, 0x32)};
    // Next() stays below 1, so the index runs from 0 to 5; 0.5 picks wall 3.
    const QColor wall = walls[std::size_t(rnd.Next() * walls.size()) % walls.size()];
    const QColor roof = roofs[std::size_t(rnd.Next() * roofs.size()) % roofs.size()];
    const double top = BankY - height;

    p.setPen(Qt::NoPen);
    p.setBrush(wall);
    p.drawRect(QRectF(x, top, width, height));
    // The shaded side faces away from the sun.
    p.setBrush(wall.darker(118));
    p.drawRect(QRectF(x, top, width * 0.22, height));

    QPainterPath gable;
    const double rise = width * rnd.Range(0.28, 0.42);
    gable.moveTo(x - 1.5, top);
    gable.lineTo(x + width / 2, top - rise);
    gable.lineTo(x + width + 1.5, top);
    gable.closeSubpath();
    p.setBrush(roof);
    p.drawPath(gable);

    // Windows in a grid, a few of them catching the light.
    const QColor glass(0x3E, 0x52, 0x66);
    const QColor lit(0xF4, 0xE3, 0x9C);
    // Margins keep windows off the edges. A house 20 wide and 20 high has its top at 108: rows
    // start at 112 and 119, as 126 would pass the limit, and columns at x + 3, 9 and 15, so it
    // gets 2 x 3 windows.
    for (double wy = top + 4; wy + 4 < BankY - 2; wy += 7) {
        for (double wx = x + 3; wx + 3 < x + width - 1; wx += 6) {
            p.setBrush(rnd.Next() < 0.18 ? lit : glass);
            p.drawRect(QRectF(wx, wy, 2.6, 3.6));
        }
    }
}

void drawChurch(QPainter& p, double cx) {
    const QColor white(0xF6, 0xF3, 0xEC);
    const QColor shade(0xD4, 0xCF, 0xC4);
    const QColor gold(0xE8, 0xB8, 0x3A);
    p.setPen(Qt::NoPen);

    // Body and the drum under the dome.
    p.setBrush(white);
    p.drawRect(QRectF(cx - 16, BankY - 30, 32, 30));
    p.setBrush(shade);
    p.drawRect(QRectF(cx - 16, BankY - 30, 6, 30));
    p.setBrush(QColor(0x4A, 0x5A, 0x6A));
    p.drawRect(QRectF(cx - 3, BankY - 12, 6, 12));
    p.setBrush(white);
    p.drawRect(QRectF(cx - 7, BankY - 44, 14, 14));

    // The onion dome, with a highlight where the sun strikes it.
    QPainterPath dome;
    dome.moveTo(cx - 9, BankY - 44);
    // Two mirrored curves, swelling slightly beyond the base and meeting in the tip at BankY - 62,
    // where the cross is planted.
    dome.cubicTo(cx - 12, BankY - 52, cx - 2, BankY - 56, cx, BankY - 62);
    dome.cubicTo(cx + 2, BankY - 56, cx + 12, BankY - 52, cx + 9, BankY - 44);
    dome.closeSubpath();
    QLinearGradient sheen(cx - 9, 0, cx + 9, 0);
    sheen.setColorAt(0.0, gold.darker(130));
    sheen.setColorAt(0.7, QColor(0xFF, 0xE0, 0x80));
    sheen.setColorAt(1.0, gold);
    p.setBrush(sheen);
    p.drawPath(dome);

    p.setPen(QPen(gold.darker(120), 1.0));
    p.drawLine(QPointF(cx, BankY - 62), QPointF(cx, BankY - 70));
    p.drawLine(QPointF(cx - 2.5, BankY - 67.5), QPointF(cx + 2.5, BankY - 67.5));
    p.setPen(Qt::NoPen);

    // The bell tower beside it.
    const double tx = cx + 22;
    p.setBrush(white);
    p.drawRect(QRectF(tx - 5, BankY - 48, 10, 48));
    p.setBrush(shade);
    p.drawRect(QRectF(tx - 5, BankY - 48, 2, 48));
    p.setBrush(QColor(0x4A, 0x5A, 0x6A));
    p.drawRect(QRectF(tx - 2, BankY - 44, 4, 6));
    QPainterPath spire;
    spire.moveTo(tx - 6, BankY - 48);
    spire.lineTo(tx, BankY - 66);
    spire.lineTo(tx + 6, BankY - 48);
    spire.closeSubpath();
    p.setBrush(QColor(0x3E, 0x7A, 0x5C));
    p.drawPath(spire);
}

void drawTree(QPainter& p, Random& rnd, double x, double size) {
    // A factor below 100 darkens, so 90 to 124 gives leaves on both sides of the base colour.
    const QColor leaf = QColor(0x3C, 0x72, 0x36).lighter(int(rnd.Range(90, 125)));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5A, 0x40, 0x2A));
    p.drawRect(QRectF(x - 0.8, BankY - size * 0.6, 1.6, size * 0.6));
    p.setBrush(leaf);
    // The crown overlaps the trunk to leave no gap: at size 10 the trunk is 6 high and the crown
    // reaches from 3 to 14 above the bank.
    p.drawEllipse(QPointF(x, BankY - size * 0.85), size * 0.45, size * 0.55);
    p.setBrush(leaf.lighter(118));
    p.drawEllipse(QPointF(x + size * 0.12, BankY - size * 0.98), size * 0.2, size * 0.22);
}

void drawTown(QPainter& p) {
    Random rnd(20240611u);
    // Houses from left to right, with a gap for the church.
    double x = 6;
    while (x < PictureWidth - 8) {
        // The church with its tower covers 124 to 168. A house begun at 118 or before may still
        // reach into that space, and the church, drawn afterwards, hides the overlap.
        if (x > 118 && x < 170) {
            x = 172;
            continue;
        }
        const double width = rnd.Range(14, 26);
        const double height = rnd.Range(14, 34);
        drawHouse(p, rnd, x, width, height);
        x += width + rnd.Range(3, 9);
    }
    drawChurch(p, 140);
    for (double tx = 4; tx < PictureWidth; tx += rnd.Range(14, 30)) drawTree(p, rnd, tx, rnd.Range(8, 13));

    // The embankment.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8A, 0x84, 0x78));
    p.drawRect(QRectF(0, BankY, PictureWidth, WaterY - BankY));
    p.setBrush(QColor(0x6E, 0x68, 0x5E));
    p.drawRect(QRectF(0, WaterY - 2, PictureWidth, 2));
}

void drawRiver(QPainter& p, const QImage& above) {
    // The river mirrors the bank, darkened and broken into ripples.
    QLinearGradient water(0, WaterY, 0, PictureHeight);
    water.setColorAt(0.0, QColor(0x4C, 0x7E, 0xA6));
    water.setColorAt(1.0, QColor(0x2E, 0x5A, 0x82));
    p.fillRect(QRectF(0, WaterY, PictureWidth, PictureHeight - WaterY), water);

    Random rnd(7u);
    const int mirrorTop = int(WaterY);
    for (int y = mirrorTop; y < PictureHeight; ++y) {
        // Mirrors about the waterline but leaves out the embankment: row 136 shows row 272 - 136 -
        // 8 = 128, row 137 shows 127, and so on upwards until the picture's top ends the loop.
        const int sourceY = 2 * mirrorTop - y - 8;
        if (sourceY < 0) break;
        const double shift = rnd.Range(-2.0, 2.0);
        // The reflection fades with depth, from 0.46 at the waterline towards 0.08 at the bottom.
        p.setOpacity(0.38 * (1.0 - double(y - mirrorTop) / double(PictureHeight - mirrorTop)) + 0.08);
        p.drawImage(QPointF(shift, y), above, QRectF(0, sourceY, PictureWidth, 1));
    }
    // Without this the glints below would be drawn at the faint opacity of the last mirrored row.
    p.setOpacity(1.0);

    p.setPen(QPen(QColor(255, 255, 255, 90), 1.0));
    for (int i = 0; i < 26; ++i) {
        const double y = rnd.Range(WaterY + 3, PictureHeight - 2);
        // Starting at least 20 from the right edge, a glint of up to 18 ends inside the picture.
        const double x0 = rnd.Range(0, PictureWidth - 20);
        p.drawLine(QPointF(x0, y), QPointF(x0 + rnd.Range(6, 18), y));
    }
}

}  // namespace

QImage DrawTownScene() {
    QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    drawSky(p);
    drawCloud(p, 30, 34, 1.0);
    drawCloud(p, 150, 22, 0.8);
    drawCloud(p, 205, 58, 0.55);
    drawHills(p);
    drawTown(p);

    // copy() gives the land pixels of its own, so the river can read them while the painter writes
    // to image.
    const QImage land = image.copy();
    drawRiver(p, land);
    // Ends painting on image before it is returned, as the painter would otherwise still be active
    // on it at that point.
    p.end();
    return image;
}

}  // namespace aboutpicture
