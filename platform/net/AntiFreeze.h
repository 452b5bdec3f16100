// TIdAntiFreeze: keeps the windows alive while a blocking network call on the
// GUI thread waits.
//
// The component acts for every blocking call of the process once it exists
// (the latest one made is the one in use): each time a wait has lasted
// IdleTimeOut milliseconds without data, the client calls DoProcess(), which
// dispatches the pending Qt events when the caller runs on the application's
// thread. Nothing is dispatched on other threads, or when no QCoreApplication
// exists, or while Active is false.
#pragma once

#include <cstdint>

namespace platform {

class TIdAntiFreeze {
public:
    TIdAntiFreeze();
    ~TIdAntiFreeze();
    TIdAntiFreeze(const TIdAntiFreeze&) = delete;
    TIdAntiFreeze& operator=(const TIdAntiFreeze&) = delete;

    bool Active = true;
    // True: every pending event is dispatched at each call. False: dispatching
    // stops after at most IdleTimeOut milliseconds, so the network is looked
    // at again sooner.
    bool ApplicationHasPriority = true;
    std::int32_t IdleTimeOut = 250;  // milliseconds of a wait without data
    // True: events are dispatched only after a wait without data. False: also
    // between the pieces of data of a download that keeps arriving.
    bool OnlyWhenIdle = true;

    // Dispatches the pending events through the component in use, if any.
    // idle tells whether the caller has just waited a slice without data.
    static void DoProcess(bool idle);
    // The length of one wait slice in milliseconds: IdleTimeOut of the
    // component in use, or 250 when there is none.
    static std::int32_t SliceLength();
    static TIdAntiFreeze* Instance();

private:
    void Process();

    TIdAntiFreeze* FPrevious = nullptr;
};

}  // namespace platform
