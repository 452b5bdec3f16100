// Conversions between the platform layer's types and Qt's, and the start-up
// settings that make Qt draw the program's windows as they are designed.
#pragma once

#include <QColor>
#include <QImage>

class QWidget;

#include "platform/core/Colors.h"

namespace platform {

class TBitmap;

TColor ToTColor(const QColor& color);
QColor ToQColor(TColor color);

// A copy of a 32-bit bitmap (pfDevice or pf32bit) as an opaque QImage; other
// formats are converted on the way.
QImage ToQImage(const TBitmap& bitmap);

// The look every window of the program shares: "MS Sans Serif" at 11
// pixels for its controls, and the button face colour filling its client
// area, that of the palette in force (it follows a change of theme).
void DressAsForm(QWidget& window);

// Takes the button face colour from the application palette and maps the
// Windows font names the windows ask for ("MS Sans Serif", "Arial") to faces
// this system has (DejaVu Sans when the name itself is not installed), and
// tells assistive technology what the program's own controls are
// (InstallAccessibility). Call once after the QApplication exists.
void InstallToolkitSettings();

}  // namespace platform
