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
//
// Its text is drawn in the link colour while that is readable on the face
// beneath the label, else in the nearest shade of it that is (see
// ReadableLinkColor), chosen again whenever the face changes.
#pragma once

#include <QColor>
#include <QLabel>

#include <functional>

namespace platform {

// The relative luminance of an sRGB colour (WCAG 2.1), 0 for black to 1 for
// white.
double RelativeLuminance(const QColor& color);

// The contrast ratio of two colours (WCAG 2.1): from 1 (the same luminance)
// to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// The contrast that text must reach against its face (WCAG 2.1, level AA for
// text of normal size).
inline constexpr double kReadableContrast = 4.5;

// `wanted` itself when it reaches kReadableContrast against `face`. Else the
// least change of it that does: mixed towards white on a dark face, towards
// black on a middling one (whichever of white or black stands out more from
// the face, so that the mix always gets there). Pure blue stays pure blue on
// any face of a luminance of 0.5 or more: white, and every light theme's
// face.
QColor ReadableLinkColor(const QColor& wanted, const QColor& face);

class TLinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);
    ~TLinkLabel() override;

    // What a click, the keyboard and a screen reader's action run; Sender is
    // the label.
    std::function<void(QObject* Sender)> OnClick;
    void Click();

    // The colour the text is meant to have; the one drawn is
    // ReadableLinkColor of it against the face.
    QColor LinkColor() const { return FLinkColor; }
    void SetLinkColor(const QColor& color);

    // The colour of whatever lies beneath the label: its parent's background.
    QColor FaceColor() const;

protected:
    void changeEvent(QEvent* event) override;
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
