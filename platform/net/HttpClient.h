// The HTTP client. (First slice: the type only; the client itself follows.)
#pragma once

namespace platform {

enum class TWorkMode : int { wmRead, wmWrite };

class TIdHTTP {
public:
    TIdHTTP() = default;
};

}  // namespace platform
