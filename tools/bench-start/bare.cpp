// A bare Qt window of the main window's size (165 x 220), timed to its first
// paint as the demo entry is: the floor of any Qt program's start here. Built
// with BARE_WITH_CURL it also links libcurl and asks for its version, so that
// the transport's shared libraries load at start as they would had the
// program linked them (it opens libcurl at the first fetch instead); with
// BARE_WITH_LIBS it links every shared library the program does, naming a
// function of each so that the linker keeps it, and calls none of them;
// with BARE_WITH_TEXT it holds one push button captioned "Погода" in Qt's
// default font, the least a window that shows a word must do: start the
// font configuration and load a font.
#include <QApplication>
#include <QWidget>
#ifdef BARE_WITH_TEXT
#include <QPushButton>
#endif

#include "app/FirstPaintProbe.h"

#ifdef BARE_WITH_CURL
#include <curl/curl.h>
#endif
#ifdef BARE_WITH_LIBS
#include <libpsl.h>
#include <xcb/xcb.h>

#include <QDBusConnection>

// Stored where the optimiser must keep them.
volatile const void* KeptSymbols[] = {reinterpret_cast<const void*>(&psl_builtin),
                                      reinterpret_cast<const void*>(&xcb_connect),
                                      reinterpret_cast<const void*>(&QDBusConnection::sessionBus)};
#endif

int main(int argc, char** argv)
{
#ifdef BARE_WITH_CURL
    if (!curl_version_info(CURLVERSION_NOW)) return 1;
#endif
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(165, 220);
#ifdef BARE_WITH_TEXT
    auto* button = new QPushButton(QStringLiteral("Погода"), &window);
    button->setGeometry(5, 187, 157, 24);
#endif
    new TFirstPaintProbe(window);
    window.show();
    return application.exec();
}
