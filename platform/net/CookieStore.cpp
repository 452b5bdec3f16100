#include "platform/net/CookieStore.h"
#include "platform/net/HeaderText.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace platform {

namespace {

using header_text::Lower;
using header_text::SameText;
using header_text::Trim;

// The domain is the host itself or one of its parent domains.
bool DomainMatches(std::string_view domain, std::string_view host)
{
    if (domain.empty()) return false;
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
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
    TIdCookie cookie;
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
            std::string_view d = value;
            while (!d.empty() && d.front() == '.') d.remove_prefix(1);
            cookie.Domain = Lower(Unquote(d));
        } else if (SameText(name, "path")) {
            cookie.Path = Unquote(value);
        } else if (SameText(name, "secure")) {
            cookie.Secure = true;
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
    if (cookie.Domain.empty()) cookie.Domain = Lower(requestHost);
    if (cookie.Path.empty()) {
        // The request's directory without its final slash, "/" at the top.
        std::string dir = DirectoryPath(requestPath);
        if (dir.size() > 1) dir.pop_back();
        cookie.Path = dir;
    }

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
        FCookies.push_back(std::move(cookie));
    }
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
    std::vector<const TIdCookie*> chosen;
    for (const TIdCookie& c : FCookies) {
        if (c.Value.empty() || c.Secure) continue;
        if (!DomainMatches(c.Domain, host)) continue;
        if (!std::string_view(directory).starts_with(c.Path)) continue;
        chosen.push_back(&c);
    }
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const TIdCookie* a, const TIdCookie* b) { return a->Path.size() > b->Path.size(); });
    std::string header;
    for (const TIdCookie* c : chosen) {
        if (!header.empty()) header += "; ";
        header += c->Name + "=" + c->Value;
    }
    return header;
}

}  // namespace platform
