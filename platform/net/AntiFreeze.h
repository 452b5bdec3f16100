// Keeps the window alive while a blocking network call waits. (First slice.)
#pragma once

namespace platform {

class TIdAntiFreeze {
public:
    TIdAntiFreeze() = default;
};

}  // namespace platform
