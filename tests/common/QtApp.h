// The one QApplication of a GUI test executable, made on first use.
// GUI tests run on Qt's offscreen platform (the test CMake sets
// QT_QPA_PLATFORM); programs end their windows' event loops with quit(),
// which a test may run with RunEventLoopUntilQuit.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

#include "platform/ui/QtGlue.h"

inline QApplication& EnsureQtApp()
{
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Run directly (not through CTest) the tests still need no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef _WIN32
        // Offscreen Qt on Windows reads its fonts from a folder, not from
        // the system.
        if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
            qputenv("QT_QPA_FONTDIR", qgetenv("WINDIR") + "\\Fonts");
#endif
        auto* created = new QApplication(argc, argv);
        created->setQuitOnLastWindowClosed(false);
        platform::InstallToolkitSettings();
        return created;
    }();
    return *app;
}

// Runs `action` from inside a running event loop and returns true when the
// loop was ended by quit()/exit() within `timeoutMs`.
inline bool RunEventLoopUntilQuit(const std::function<void()>& action, int timeoutMs = 5000)
{
    QApplication& app = EnsureQtApp();
    bool timedOut = false;
    QTimer::singleShot(0, &app, action);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &app, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(timeoutMs);
    QApplication::exec();
    return !timedOut;
}
