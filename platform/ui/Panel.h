// TPanel: the frame that groups controls inside a window, drawn with a
// lowered bevel. A class of its own so that assistive technology is told
// a panel (Accessibility.cpp): a plain QFrame is told as a frame, the role of
// a top-level window.
#pragma once

#include <QFrame>

namespace platform {

class TPanel : public QFrame {
    Q_OBJECT

public:
    explicit TPanel(QWidget* parent = nullptr);
    ~TPanel() override;
};

}  // namespace platform
