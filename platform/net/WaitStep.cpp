/*
 * Tests for time-out first and for dispatch second, and otherwise waits until the nearer of the
 * two deadlines.
 */
#include "platform/net/WaitStep.h"

#include <algorithm>

namespace platform {

TWaitStep NextWaitStep(std::chrono::milliseconds sinceData, std::chrono::milliseconds sinceDispatch,
                       std::chrono::milliseconds slice, std::chrono::milliseconds limit)
{
    using std::chrono::milliseconds;
    if (limit > milliseconds(0) && sinceData >= limit) return {TWaitStep::waTimeOut};
    if (sinceDispatch >= slice) return {TWaitStep::waDispatch};
    milliseconds wait = slice - sinceDispatch;
    // With slice 100, sinceDispatch 40, limit 1000 and sinceData 970, this gives min(60, 30) = 30
    // ms.
    if (limit > milliseconds(0)) wait = std::min(wait, limit - sinceData);
    return {TWaitStep::waWait, std::max(wait, milliseconds(1))};
}

}  // namespace platform
