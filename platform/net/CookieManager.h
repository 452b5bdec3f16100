// A cookie manager component. (First slice.)
#pragma once

namespace platform {

class TIdCookieManager {
public:
    TIdCookieManager() = default;
};

}  // namespace platform
