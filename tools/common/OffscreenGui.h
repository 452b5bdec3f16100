// For the tools that draw with Qt and show nothing: call before making the
// QGuiApplication. Qt gets its offscreen platform unless told otherwise, and
// its start-up complaint about an unset XDG_RUNTIME_DIR is dropped: these
// tools use no runtime directory, and the line only alarms whoever runs them.
#pragma once

#include <QByteArray>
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

}  // namespace tools
