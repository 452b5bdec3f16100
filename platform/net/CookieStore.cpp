#include "platform/net/CookieStore.h"
#include "platform/net/HeaderText.h"
#include "platform/net/SetCookieParser.h"

#include <libpsl.h>

#include <algorithm>
#include <charconv>
#include <optional>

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

// "__Secure-" and "__Host-" promise a cookie set over a secure channel.
bool HasSecurePrefix(std::string_view name)
{
    const auto startsWith = [name](std::string_view prefix) {
        return name.size() >= prefix.size() && SameText(name.substr(0, prefix.size()), prefix);
    };
    return startsWith("__Secure-") || startsWith("__Host-");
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
    if (const std::optional<TSetCookie> cookie = ParseSetCookie(cookieText, requestPath, now))
        Store(*cookie, requestHost, requestPath, now);
}

// The storage model (RFC 6265, 5.3, with the name prefixes of its revision)
// for a user agent that speaks plain HTTP only.
void TIdCookieStore::Store(const TSetCookie& parsed, std::string_view requestHost, std::string_view requestPath,
                           std::time_t now)
{
    // Neither a secure cookie nor one whose name promises a secure origin can
    // be honoured over plain HTTP. The prefixes compare without regard to
    // case, as servers that read names so would otherwise take a look-alike.
    if (parsed.Secure || HasSecurePrefix(parsed.Name)) return;

    TIdCookie cookie;
    cookie.Name = parsed.Name;
    cookie.Value = parsed.Value;
    // Step 3: Max-Age wins over Expires, wherever it stands.
    if (const std::optional<std::time_t> expiry = parsed.MaxAge ? parsed.MaxAge : parsed.Expires) {
        cookie.HasExpiry = true;
        cookie.Expires = *expiry;
    }

    // Steps 4-6. An address or a public suffix can only name the host
    // itself, and then the cookie stays host-only.
    const std::string host = Lower(requestHost);
    const std::string domainAttribute = parsed.Domain.value_or("");
    cookie.Domain = host;
    if (!domainAttribute.empty()) {
        const bool hostOnly = IsIpAddress(host) || IsPublicSuffix(domainAttribute);
        if (hostOnly ? domainAttribute != host : !DomainMatches(domainAttribute, host)) return;
        cookie.Domain = domainAttribute;
        cookie.HostOnly = hostOnly;
    }
    // Step 7.
    cookie.Path = parsed.Path ? *parsed.Path : DefaultCookiePath(requestPath);
    cookie.LastUse = ++FUses;

    // Steps 11-12: a cookie of the same identity is replaced in place, so
    // it keeps its place among equal paths; an expired one only removes it.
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
