// For the tools that draw with Qt and show nothing: TOffscreenGui is their
// QGuiApplication. Qt gets its offscreen platform unless told otherwise, and
// its start-up complaint about an unset XDG_RUNTIME_DIR is dropped: these
// tools use no runtime directory, and the line only alarms whoever runs them.
//
// Qt is handed the program's name alone. Given the command line, it would
// take its own options out of it (-platform xcb aborts the tool without a
// display, -reverse or -session vanish from the tool's arguments unseen), so
// the tool would act on other arguments than the ones it was given.
#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

namespace tools {

inline QtMessageHandler GPreviousHandler = nullptr;

inline void OffscreenMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    if (GPreviousHandler) GPreviousHandler(type, context, message);
}

inline void PrepareOffscreenGui()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) GPreviousHandler = qInstallMessageHandler(OffscreenMessage);
}

class TOffscreenGui {
public:
    // programName: the tool's argv[0]; it must outlive the object.
    explicit TOffscreenGui(char* programName) : FArgv{programName, nullptr}, FApp((PrepareOffscreenGui(), FArgc), FArgv) {}
    TOffscreenGui(const TOffscreenGui&) = delete;
    TOffscreenGui& operator=(const TOffscreenGui&) = delete;

private:
    // Qt keeps references to both for the application's life.
    int FArgc = 1;
    char* FArgv[2];
    QGuiApplication FApp;
};

}  // namespace tools
