#include "platform/net/CookieStore.h"
#include "platform/net/HeaderText.h"

#include <curl/curl.h>
#include <libpsl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace platform {

namespace {

using header_text::Lower;
using header_text::SameText;
using header_text::Trim;

// A literal IPv4 address in dotted decimal (the form the URL parser leaves),
// or an IPv6 address, which alone among hosts contains colons.
bool IsIpAddress(std::string_view host)
{
    if (host.find(':') != std::string_view::npos) return true;
    int parts = 0;
    while (true) {
        const std::size_t dot = host.find('.');
        const std::string_view part = host.substr(0, dot);
        int value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || error != std::errc() || end != part.data() + part.size() || value > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    return parts == 4;
}

// The list is read once: the newest of the system's file and the list built
// into libpsl, as libcurl chooses it.
bool IsPublicSuffix(const std::string& domain)
{
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    // Without any list every domain counts as a public suffix, so no cookie
    // reaches beyond the host that set it.
    return !list || psl_is_public_suffix(list, domain.c_str()) != 0;
}

// RFC 6265, 5.1.3: the host is the domain, or a name (not an address) that
// ends in "." followed by the domain.
bool DomainMatches(std::string_view domain, std::string_view host)
{
    if (domain.empty()) return false;
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.' &&
           !IsIpAddress(host);
}

// Splits a Set-cookie2 list at commas outside quoted strings.
std::vector<std::string_view> SplitCookieList(std::string_view list)
{
    std::vector<std::string_view> items;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == '"') quoted = !quoted;
        if (list[i] == ',' && !quoted) {
            items.push_back(list.substr(start, i - start));
            start = i + 1;
        }
    }
    items.push_back(list.substr(start));
    return items;
}

std::string Unquote(std::string_view v)
{
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return std::string(v);
}

}  // namespace

std::string TIdCookieStore::DirectoryPath(std::string_view requestPath)
{
    const std::size_t slash = requestPath.rfind('/');
    if (slash == std::string_view::npos) return "/";
    return std::string(requestPath.substr(0, slash + 1));
}

void TIdCookieStore::AddSetCookie(std::string_view headerValue, std::string_view requestHost,
                                  std::string_view requestPath, std::time_t now)
{
    Add(headerValue, requestHost, requestPath, now);
}

void TIdCookieStore::AddSetCookie2(std::string_view headerValue, std::string_view requestHost,
                                   std::string_view requestPath, std::time_t now)
{
    for (std::string_view item : SplitCookieList(headerValue)) Add(item, requestHost, requestPath, now);
}

void TIdCookieStore::Add(std::string_view cookieText, std::string_view requestHost,
                         std::string_view requestPath, std::time_t now)
{
    cookieText = Trim(cookieText);
    if (cookieText.size() > MaxCookieSize) return;
    TIdCookie cookie;
    std::string domainAttribute;
    bool secure = false;
    bool haveMaxAge = false;
    bool first = true;
    while (!cookieText.empty() || first) {
        const std::size_t semicolon = cookieText.find(';');
        const std::string_view part = Trim(cookieText.substr(0, semicolon));
        cookieText = semicolon == std::string_view::npos ? std::string_view() : cookieText.substr(semicolon + 1);
        const std::size_t eq = part.find('=');
        const std::string_view name = Trim(part.substr(0, eq));
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : Trim(part.substr(eq + 1));
        if (first) {
            first = false;
            if (eq == std::string_view::npos || name.empty()) return;
            cookie.Name = std::string(name);
            cookie.Value = Unquote(value);
            continue;
        }
        if (SameText(name, "domain")) {
            // The last Domain attribute counts; an empty one is ignored.
            std::string d = Unquote(value);
            const std::size_t dots = d.find_first_not_of('.');
            d.erase(0, dots == std::string::npos ? d.size() : dots);
            if (!d.empty()) domainAttribute = Lower(d);
        } else if (SameText(name, "path")) {
            cookie.Path = Unquote(value);
        } else if (SameText(name, "secure")) {
            secure = true;
        } else if (SameText(name, "max-age")) {
            long long seconds = 0;
            const std::string text = Unquote(value);
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
            if (ec == std::errc() && end == text.data() + text.size()) {
                haveMaxAge = true;
                cookie.HasExpiry = true;
                const long long limit = std::numeric_limits<std::time_t>::max() - now;
                cookie.Expires = seconds <= 0 ? now - 1 : now + std::time_t(std::min(seconds, limit));
            }
        } else if (SameText(name, "expires") && !haveMaxAge) {
            const std::string text(value);
            const std::time_t when = curl_getdate(text.c_str(), nullptr);
            if (when != -1) {
                cookie.HasExpiry = true;
                cookie.Expires = when;
            }
        }
    }
    // Only plain HTTP is spoken here, where a secure cookie has no place.
    if (secure) return;

    const std::string host = Lower(requestHost);
    cookie.Domain = host;
    if (!domainAttribute.empty()) {
        // An address or a public suffix can only name the host itself, and
        // then the cookie stays host-only.
        const bool hostOnly = IsIpAddress(host) || IsPublicSuffix(domainAttribute);
        if (hostOnly ? domainAttribute != host : !DomainMatches(domainAttribute, host)) return;
        cookie.Domain = domainAttribute;
        cookie.HostOnly = hostOnly;
    }
    if (cookie.Path.empty()) {
        // The request's directory without its final slash, "/" at the top.
        std::string dir = DirectoryPath(requestPath);
        if (dir.size() > 1) dir.pop_back();
        cookie.Path = dir;
    }
    cookie.LastUse = ++FUses;

    const auto same = std::find_if(FCookies.begin(), FCookies.end(), [&](const TIdCookie& c) {
        return c.Name == cookie.Name && c.Domain == cookie.Domain && c.Path == cookie.Path;
    });
    const bool expired = cookie.HasExpiry && cookie.Expires <= now;
    if (same != FCookies.end()) {
        if (expired)
            FCookies.erase(same);
        else
            *same = std::move(cookie);
    } else if (!expired) {
        const std::string domain = cookie.Domain;
        FCookies.push_back(std::move(cookie));
        Evict(domain, now);
    }
}

void TIdCookieStore::Evict(const std::string& domain, std::time_t now)
{
    const auto leastRecent = [this](auto&& applies) {
        auto victim = FCookies.end();
        for (auto c = FCookies.begin(); c != FCookies.end(); ++c)
            if (applies(*c) && (victim == FCookies.end() || c->LastUse < victim->LastUse)) victim = c;
        if (victim != FCookies.end()) FCookies.erase(victim);
    };
    const auto ofDomain = [&](const TIdCookie& c) { return c.Domain == domain; };
    if (std::size_t(std::count_if(FCookies.begin(), FCookies.end(), ofDomain)) > MaxCookiesPerDomain)
        leastRecent(ofDomain);
    if (FCookies.size() > MaxCookies) DropExpired(now);
    if (FCookies.size() > MaxCookies) leastRecent([](const TIdCookie&) { return true; });
}

void TIdCookieStore::DropExpired(std::time_t now)
{
    std::erase_if(FCookies, [now](const TIdCookie& c) { return c.HasExpiry && c.Expires <= now; });
}

std::string TIdCookieStore::CookieHeader(std::string_view requestHost, std::string_view requestPath, std::time_t now)
{
    DropExpired(now);
    const std::string host = Lower(requestHost);
    const std::string directory = DirectoryPath(requestPath);
    std::vector<TIdCookie*> chosen;
    for (TIdCookie& c : FCookies) {
        if (c.Value.empty()) continue;
        if (c.HostOnly ? c.Domain != host : !DomainMatches(c.Domain, host)) continue;
        if (!std::string_view(directory).starts_with(c.Path)) continue;
        chosen.push_back(&c);
    }
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const TIdCookie* a, const TIdCookie* b) { return a->Path.size() > b->Path.size(); });
    for (TIdCookie* c : chosen) c->LastUse = ++FUses;
    std::string header;
    for (const TIdCookie* c : chosen) {
        if (!header.empty()) header += "; ";
        header += c->Name + "=" + c->Value;
    }
    return header;
}

}  // namespace platform
