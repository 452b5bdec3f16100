#include "platform/ui/Panel.h"

namespace platform {

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
    // Outer bevel lowered, no inner bevel.
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(1);
}

TPanel::~TPanel() = default;

}  // namespace platform
