// TLinkLabel: a label that opens something when clicked, and a link to
// every other way of using it: Tab reaches it, Return, keypad Enter or Space
// clicks it, and a screen reader sees a link with a "jump" action that does
// the same (Accessibility.cpp).
//
// The mouse sees a plain label: the cursor stays whatever the window sets
// and a click does not move the focus. A click is a left press and a left
// release both on the label. The focus is shown by a focus rectangle only
// once the keyboard has been used on the label, so a window whose one
// focusable control is the link looks the same as before until then.
#pragma once

#include <QColor>
#include <QLabel>

#include <functional>

namespace platform {

class TLinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);
    ~TLinkLabel() override;

    // What a click, the keyboard and a screen reader's action run; Sender is
    // the label.
    std::function<void(QObject* Sender)> OnClick;
    void Click();

    // The colour of the text.
    QColor LinkColor() const { return FLinkColor; }
    void SetLinkColor(const QColor& color);

    // The colour of whatever lies beneath the label: its parent's background.
    QColor FaceColor() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyTextColor();
    void ShowFocusCue();

    QColor FLinkColor{0, 0, 255};
    bool FPressed = false;   // a left press began on the label
    bool FFocusCue = false;  // the keyboard has been used on it since it took the focus
};

}  // namespace platform
