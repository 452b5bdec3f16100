// TIdCookieManager: a cookie manager component, a TIdCookieStore that an HTTP
// client can be linked to (TIdHTTP::CookieManager). A client that is linked to
// none keeps a store of its own.
#pragma once

#include "platform/net/CookieStore.h"

namespace platform {

class TIdCookieManager {
public:
    TIdCookieManager() = default;
    TIdCookieManager(const TIdCookieManager&) = delete;
    TIdCookieManager& operator=(const TIdCookieManager&) = delete;

    TIdCookieStore& CookieCollection() { return FCookies; }

private:
    TIdCookieStore FCookies;
};

}  // namespace platform
