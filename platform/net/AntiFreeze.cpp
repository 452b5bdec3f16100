#include "platform/net/AntiFreeze.h"

#if WEATHER_ANTIFREEZE_QT
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#endif

namespace platform {

namespace {
TIdAntiFreeze* GInstance = nullptr;
}

TIdAntiFreeze::TIdAntiFreeze() : FPrevious(GInstance) { GInstance = this; }

TIdAntiFreeze::~TIdAntiFreeze()
{
    // Components are normally destroyed in reverse order of making; should
    // one in the middle go first, the chain skips it.
    if (GInstance == this) {
        GInstance = FPrevious;
        return;
    }
    for (TIdAntiFreeze* c = GInstance; c; c = c->FPrevious) {
        if (c->FPrevious == this) {
            c->FPrevious = FPrevious;
            break;
        }
    }
}

TIdAntiFreeze* TIdAntiFreeze::Instance() { return GInstance; }

std::int32_t TIdAntiFreeze::SliceLength()
{
    if (GInstance && GInstance->Active && GInstance->IdleTimeOut > 0) return GInstance->IdleTimeOut;
    return 250;
}

void TIdAntiFreeze::DoProcess(bool idle)
{
    if (!GInstance || !GInstance->Active) return;
    if (!idle && GInstance->OnlyWhenIdle) return;
    GInstance->Process();
}

void TIdAntiFreeze::Process()
{
#if WEATHER_ANTIFREEZE_QT
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    if (ApplicationHasPriority)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    else
        QCoreApplication::processEvents(QEventLoop::AllEvents, IdleTimeOut > 0 ? IdleTimeOut : 250);
#endif
}

}  // namespace platform
