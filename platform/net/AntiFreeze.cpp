#include "platform/net/AntiFreeze.h"

#include <utility>

namespace platform {

namespace {
TIdAntiFreeze* GInstance = nullptr;
}

TIdAntiFreeze::TIdAntiFreeze(TDispatcher dispatcher) : FDispatcher(std::move(dispatcher)), FPrevious(GInstance)
{
    GInstance = this;
}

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

void TIdAntiFreeze::DoProcess(bool sliceEnded)
{
    TIdAntiFreeze* in = GInstance;
    if (!in || !in->Active || !in->FDispatcher) return;
    if (!sliceEnded && in->OnlyWhenIdle) return;
    in->FDispatcher(in->ApplicationHasPriority ? 0 : SliceLength());
}

}  // namespace platform
