// TIdCookieStore: the cookies servers have set during this run, kept in
// memory only, and the "Cookie" header they make for a later request.
//
// A cookie is identified by name, domain and path; setting it again replaces
// it in place. Cookies without a domain attribute take the request's host.
// What a request gets: cookies that have a value, whose domain is the
// request's host or a parent domain of it, whose path is a prefix of the
// request's directory path, and that are not secure (this client speaks
// plain HTTP only); expired cookies are dropped first. Longer paths come
// first, equal paths in the order the cookies were first set.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TIdCookie {
    std::string Name;
    std::string Value;
    std::string Domain;  // lower case, without a leading dot
    std::string Path;
    bool Secure = false;
    bool HasExpiry = false;
    std::time_t Expires = 0;  // meaningful only with HasExpiry
};

class TIdCookieStore {
public:
    // Takes the value of one "Set-cookie" header (one cookie), or of one
    // "Set-cookie2" header (a comma-separated list of cookies), received in
    // answer to a request for requestPath on requestHost. A cookie whose
    // expiry has already passed removes the stored cookie of that identity.
    // Values that are no cookie at all (no "name=") are ignored.
    void AddSetCookie(std::string_view headerValue, std::string_view requestHost,
                      std::string_view requestPath, std::time_t now);
    void AddSetCookie2(std::string_view headerValue, std::string_view requestHost,
                       std::string_view requestPath, std::time_t now);

    // The value of the "Cookie" header for a plain-HTTP request of
    // requestPath on requestHost ("name=value; name=value"), or "" when no
    // cookie applies. Drops expired cookies.
    std::string CookieHeader(std::string_view requestHost, std::string_view requestPath, std::time_t now);

    const std::vector<TIdCookie>& Cookies() const { return FCookies; }
    void Clear() { FCookies.clear(); }

    // The directory part of a request path, up to and including its last
    // slash ("/velmirsk/4.png" gives "/velmirsk/").
    static std::string DirectoryPath(std::string_view requestPath);

private:
    void Add(std::string_view cookieText, std::string_view requestHost, std::string_view requestPath,
             std::time_t now);
    void DropExpired(std::time_t now);

    std::vector<TIdCookie> FCookies;
};

}  // namespace platform
