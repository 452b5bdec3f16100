#include "platform/ui/LinkLabel.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace platform {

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
    QPalette text = palette();
    text.setColor(QPalette::WindowText, FLinkColor);
    setPalette(text);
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
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = FaceColor();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

}  // namespace platform
