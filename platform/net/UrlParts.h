// SplitUrl: the parts of an http:// address that the request is built from.
//
// Only the scheme "http" is taken (any case). An address with user
// information (user, password or login options) is refused: the transport
// would send it as an Authorization header, in the clear. No failure
// message repeats the address, which may hold a password. Every failure is
// EIdException: "Invalid URL", "Protocol not supported" or "User
// information in a URL is not supported".
#pragma once

#include <string>

namespace platform {

struct TUrlParts {
    std::string Host;
    int Port = 80;
    std::string Target;  // path and query, as the request line names them
    std::string Path;    // "/" when the address has none
};

TUrlParts SplitUrl(const std::string& address);

}  // namespace platform
