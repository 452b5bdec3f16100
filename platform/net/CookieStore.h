// TIdCookieStore: the cookies servers have set during this run, kept in
// memory only, and the "Cookie" header they make for a later request.
//
// Each cookie's text is parsed by ParseSetCookie (SetCookieParser.h: name,
// value byte for byte, attributes, no control characters); taking it follows
// the cookie standard's storage model (RFC 6265, 5.3), for a client that
// speaks plain HTTP only:
//   - Max-Age, when valid, sets the expiry whatever Expires says; a cookie
//     with neither lasts for the run. One that has already expired removes
//     the stored cookie of its identity.
//   - A cookie without a Domain attribute is host-only: it goes back to the
//     answering host alone. So does every cookie set by a host that is an IP
//     address, and one whose Domain names the answering host while being a
//     public suffix.
//   - A Domain attribute must domain-match the answering host (be the host
//     or a parent domain of it) and must not be a public suffix (the list
//     libpsl carries, as libcurl uses it); otherwise the cookie is dropped.
//     So is one with a quoted Domain, or one left with a leading dot.
//   - A cookie marked Secure is dropped: it must never travel over plain
//     HTTP, so it is neither kept nor sent. So is one whose name begins with
//     "__Secure-" or "__Host-" in any case: such a name promises the server
//     a cookie set over a secure channel.
//   - Without a Path attribute, or with one not beginning with "/", the path
//     is the default path of the request (DefaultCookiePath).
//   - Bounds: a cookie whose text (name, value and attributes) is longer than
//     MaxCookieSize is ignored; a domain keeps at most MaxCookiesPerDomain
//     cookies (its least recently used, set or sent, going first) and the
//     store at most MaxCookies (expired ones first, then the least recently
//     used).
// A cookie is identified by name, domain and path; setting it again replaces
// it in place. What a request gets: cookies that have a value, whose domain
// is the request's host (or a parent domain of it, for a cookie that is not
// host-only), and whose path is a prefix of the request's directory path;
// expired cookies are dropped first. Longer paths come first, equal paths in
// the order the cookies were first set. As every stored name and value is
// free of control characters, so is the header.
#pragma once

#include <cstddef>
#include <cstdint>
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
    bool HostOnly = true;  // sent to Domain itself only, not to its subdomains
    bool HasExpiry = false;
    std::time_t Expires = 0;  // meaningful only with HasExpiry
    std::uint64_t LastUse = 0;  // order of the latest setting or sending
};

struct TSetCookie;

class TIdCookieStore {
public:
    // The standard's minimum capabilities of a cookie store (RFC 6265, 6.1),
    // which browsers keep as their bounds too.
    static constexpr std::size_t MaxCookieSize = 4096;
    static constexpr std::size_t MaxCookiesPerDomain = 50;
    static constexpr std::size_t MaxCookies = 3000;

    // Takes the value of one "Set-cookie" header (one cookie), or of one
    // "Set-cookie2" header (a comma-separated list of cookies), received in
    // answer to a request for requestPath on requestHost. Each cookie of a
    // list is read like a Set-cookie header's. Values that are no cookie at
    // all (no "name=") are ignored.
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
    void Store(const TSetCookie& cookie, std::string_view requestHost, std::string_view requestPath,
               std::time_t now);
    void DropExpired(std::time_t now);
    // Evicts down to the bounds after cookie of domain was added.
    void Evict(const std::string& domain, std::time_t now);

    std::vector<TIdCookie> FCookies;
    std::uint64_t FUses = 0;
};

}  // namespace platform
