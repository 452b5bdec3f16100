// The Qt side of the anti-freeze: the function that dispatches the windows'
// pending events while a network call on the GUI thread waits.
#pragma once

#include <cstdint>

namespace platform {

// Dispatches the pending Qt events of the application's thread, all of them
// (maxMilliseconds 0) or for at most about maxMilliseconds. Does nothing when
// called on another thread or before a QCoreApplication exists.
void DispatchQtEvents(std::int32_t maxMilliseconds);

}  // namespace platform
