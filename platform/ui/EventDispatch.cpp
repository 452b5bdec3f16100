/*
 * Runs pending event handlers nested inside the caller, which they may therefore re-enter before
 * the call returns.
 */
#include "platform/ui/EventDispatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace platform {

void DispatchQtEvents(std::int32_t maxMilliseconds)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    // A negative maximum means no time limit, just as zero does.
    if (maxMilliseconds > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, maxMilliseconds);
    else
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace platform
