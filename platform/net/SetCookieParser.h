// One cookie out of the text of a "Set-cookie" header, by the cookie
// standard's parsing algorithm (RFC 6265, 5.2, with the later rule of its
// revision that a name or value holding a control character makes the
// cookie ignored). What becomes of the cookie, where it may go and whether it
// is kept at all, is the cookie store's part (TIdCookieStore).
//
//   - The name is the text before the first "=", the value everything after
//     it up to the first ";", each with only leading and trailing spaces and
//     tabs removed: the value is kept byte for byte, quotes included. No "="
//     or an empty name: no cookie.
//   - A name or value holding a control character other than the tab
//     (0x00-0x08, 0x0A-0x1F, 0x7F): no cookie, so that no such byte ever
//     reaches a request's head.
//   - Attributes follow, each up to the next ";", its name (without regard
//     to case) and value trimmed of spaces and tabs. Of repeated attributes
//     the last that is valid counts:
//       Expires  a date by ParseCookieDate; one that does not parse is ignored
//       Max-Age  digits, "-" first for a negative number; zero or less means
//                the earliest representable time, a number beyond the range
//                the latest; anything else is ignored
//       Domain   one leading "." removed, lower case; an empty value is ignored
//       Path     a value that does not begin with "/" gives the default path
//       Secure   a flag
//     Any other attribute is ignored; HttpOnly too, as no script or other
//     API beside HTTP reads these cookies.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct TSetCookie {
    std::string Name;
    std::string Value;
    std::optional<std::time_t> Expires;  // the moment the last valid Expires names
    std::optional<std::time_t> MaxAge;   // the expiry the last valid Max-Age gives
    std::optional<std::string> Domain;   // may be empty ("Domain=.")
    std::optional<std::string> Path;
    bool Secure = false;
};

// The cookie of one set-cookie-string received for requestPath at now, or
// nothing when the string is to be ignored.
std::optional<TSetCookie> ParseSetCookie(std::string_view setCookieString, std::string_view requestPath,
                                         std::time_t now);

// The default path of a cookie set for requestPath (RFC 6265, 5.1.4): its
// directory without the last "/" ("/velmirsk/4.png" gives "/velmirsk"), "/"
// for a path with no more than one "/" or one not beginning with "/".
std::string DefaultCookiePath(std::string_view requestPath);

}  // namespace platform
