// The tray icon and its popup menu.
#include "app/Unit1.h"

void TForm1::createTrayIcon() {}

void TForm1::destroyTrayIcon() {}

void TForm1::N1Click(QObject*) { ShowAndRaise(); }

void TForm1::N2Click(QObject*) { hide(); }

void TForm1::N4Click(QObject*) {}

void TForm1::N6Click(QObject*) { close(); }
