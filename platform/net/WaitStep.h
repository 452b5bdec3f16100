// The decision of the HTTP client's wait loop, made from the clock alone:
// after each look at the connection, fail for want of data, dispatch the
// windows' events, or wait for data a little longer.
#pragma once

#include <chrono>

namespace platform {

struct TWaitStep {
    enum TAction { waWait, waDispatch, waTimeOut };
    TAction Action;
    std::chrono::milliseconds Wait{0};  // waWait: the longest wait for data, at least 1 ms
};

// sinceData: since data last arrived (or the wait began); sinceDispatch:
// since events were last dispatched (or the wait began); slice: the longest
// time between two dispatches; limit: the longest time without data, zero
// for none. Events are dispatched once per slice whether data arrives or
// not, so a server that trickles cannot hold the windows still.
TWaitStep NextWaitStep(std::chrono::milliseconds sinceData, std::chrono::milliseconds sinceDispatch,
                       std::chrono::milliseconds slice, std::chrono::milliseconds limit);

}  // namespace platform
