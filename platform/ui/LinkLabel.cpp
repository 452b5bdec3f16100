#include "platform/ui/LinkLabel.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

double LinearChannel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// `from` moved `step` 255ths of the way to `to`, channel by channel.
QColor Mix(const QColor& from, const QColor& to, int step)
{
    const auto channel = [step](int a, int b) { return a + int(std::lround((b - a) * step / 255.0)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

}  // namespace

double RelativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * LinearChannel(rgb.red()) + 0.7152 * LinearChannel(rgb.green()) +
           0.0722 * LinearChannel(rgb.blue());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableLinkColor(const QColor& wanted, const QColor& face)
{
    const QColor colour = wanted.toRgb();
    if (ContrastRatio(colour, face) >= kReadableContrast) return colour;
    // White and black cannot both fall short: the weaker of the two still
    // reaches about 4.58 : 1 (at a face luminance of 0.179, where they are
    // equal), so mixing towards the stronger one always gets there, and
    // the luminance changes in one direction along the way.
    const double faceLuminance = RelativeLuminance(face);
    const bool whiteStandsOut = 1.05 / (faceLuminance + 0.05) >= (faceLuminance + 0.05) / 0.05;
    const QColor towards = whiteStandsOut ? QColor(Qt::white) : QColor(Qt::black);
    QColor mixed = colour;
    for (int step = 1; step <= 255 && ContrastRatio(mixed, face) < kReadableContrast; ++step)
        mixed = Mix(colour, towards, step);
    return mixed;
}

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // Tab reaches it; a click does not take the focus from where it was.
    setFocusPolicy(Qt::TabFocus);
    ApplyTextColor();
}

TLinkLabel::~TLinkLabel() = default;

void TLinkLabel::Click()
{
    if (OnClick) OnClick(this);
}

void TLinkLabel::SetLinkColor(const QColor& color)
{
    FLinkColor = color.toRgb();
    ApplyTextColor();
}

QColor TLinkLabel::FaceColor() const
{
    const QWidget* below = parentWidget() ? parentWidget() : this;
    return below->palette().color(below->backgroundRole());
}

void TLinkLabel::ApplyTextColor()
{
    const QColor colour = ReadableLinkColor(FLinkColor, FaceColor());
    // Setting the palette raises a palette change of its own; an unchanged
    // colour ends the round.
    if (palette().color(QPalette::WindowText) == colour && palette().isBrushSet(QPalette::Active, QPalette::WindowText))
        return;
    QPalette text = palette();
    text.setColor(QPalette::WindowText, colour);
    setPalette(text);
}

void TLinkLabel::changeEvent(QEvent* event)
{
    // The face beneath changed (a theme switched to dark, say): the parent's
    // palette reaches the label as a change of its own.
    if (event->type() == QEvent::PaletteChange) ApplyTextColor();
    QLabel::changeEvent(event);
}

void TLinkLabel::ShowFocusCue()
{
    if (FFocusCue) return;
    FFocusCue = true;
    update();
}

void TLinkLabel::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        ShowFocusCue();
    QLabel::focusInEvent(event);
}

void TLinkLabel::focusOutEvent(QFocusEvent* event)
{
    FFocusCue = false;
    update();
    QLabel::focusOutEvent(event);
}

bool TLinkLabel::focusNextPrevChild(bool next)
{
    // The only control of its window that takes the focus: Tab finds it
    // again and raises no focus event, but the user is looking for it.
    const bool moved = QLabel::focusNextPrevChild(next);
    if (hasFocus()) ShowFocusCue();
    return moved;
}

void TLinkLabel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        ShowFocusCue();
        // A key held down repeats; the page opens once for each press.
        if (!event->isAutoRepeat()) Click();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TLinkLabel::mousePressEvent(QMouseEvent* event)
{
    FPressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click =
        FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click) Click();
}

void TLinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!FFocusCue || !hasFocus()) return;
    // A dotted rectangle in the text's colour, readable wherever the text
    // is. The style's own focus frame may tint the whole label (Fusion
    // fills it with the highlight colour), which takes from the text's
    // contrast on a dark face.
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace platform
