// TIdAntiFreeze: keeps the windows alive while a blocking network call on the
// GUI thread waits.
//
// The component acts for every blocking call of the process once it exists
// (the latest one made is the one in use). It is given the function that
// dispatches the windows' pending events; the HTTP client calls DoProcess()
// at least once per slice of IdleTimeOut milliseconds for as long as it
// waits, whether data arrives meanwhile or not, and the component passes the
// call on to that function. The function decides itself whether it can
// dispatch (for instance only on the GUI thread). Nothing is dispatched while
// Active is false.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

class TIdAntiFreeze {
public:
    // Dispatches the pending events. maxMilliseconds > 0 asks it to stop
    // after about that long, so the network is looked at again sooner; 0
    // dispatches every pending event.
    using TDispatcher = std::function<void(std::int32_t maxMilliseconds)>;

    explicit TIdAntiFreeze(TDispatcher dispatcher);
    ~TIdAntiFreeze();
    TIdAntiFreeze(const TIdAntiFreeze&) = delete;
    TIdAntiFreeze& operator=(const TIdAntiFreeze&) = delete;

    bool Active = true;
    // True: every pending event is dispatched at each call. False: dispatching
    // stops after at most IdleTimeOut milliseconds.
    bool ApplicationHasPriority = true;
    std::int32_t IdleTimeOut = 250;  // milliseconds of one slice
    // True: events are dispatched once per slice. False: also after every
    // piece of data that arrives.
    bool OnlyWhenIdle = true;

    // Dispatches the pending events through the component in use, if any.
    // sliceEnded tells whether the caller calls at the end of a slice or
    // just after a piece of data.
    static void DoProcess(bool sliceEnded);
    // The length of one slice in milliseconds: IdleTimeOut of the component
    // in use, or 250 when there is none.
    static std::int32_t SliceLength();
    static TIdAntiFreeze* Instance();

private:
    TDispatcher FDispatcher;
    TIdAntiFreeze* FPrevious = nullptr;
};

}  // namespace platform
