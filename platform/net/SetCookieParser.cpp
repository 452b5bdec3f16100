/*
 * Cuts one header text into a TSetCookie in two stages. ParseSetCookie splits it at the first ";",
 * has the pair before that parsed and checked for control characters, and walks the attributes
 * only once the pair has passed. Each attribute parser writes its own field of the same cookie, or
 * returns without touching it when the value is ignored, so the last valid attribute wins with no
 * further bookkeeping. The request path and the current time are passed down as arguments; no
 * state is kept between calls.
 */
#include "platform/net/SetCookieParser.h"
#include "platform/net/CookieDate.h"
#include "platform/net/HeaderText.h"

#include <limits>

namespace platform {

namespace {

using header_text::Lower;
using header_text::SameText;
using header_text::Trim;  // removes spaces and tabs, the standard's WSP

constexpr std::time_t EarliestTime = std::numeric_limits<std::time_t>::min();
constexpr std::time_t LatestTime = std::numeric_limits<std::time_t>::max();

// %x00-08 / %x0A-1F / %x7F: the controls other than the tab.
bool HoldsControlCharacter(std::string_view text)
{
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and so be
        // taken for controls below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != 0x09) || byte == 0x7F) return true;
    }
    return false;
}

// 5.2 steps 1-6: the name-value-pair before the first ";", cut at its first
// "="; an empty name, or none at all, is no cookie.
bool ParseNameValuePair(std::string_view nameValuePair, TSetCookie& cookie)
{
    const std::size_t equals = nameValuePair.find('=');
    if (equals == std::string_view::npos) return false;
    // Only the first "=" divides the pair: "a=b=c" gives the name "a" and the value "b=c".
    const std::string_view name = Trim(nameValuePair.substr(0, equals));
    const std::string_view value = Trim(nameValuePair.substr(equals + 1));
    if (name.empty()) return false;
    cookie.Name = std::string(name);
    cookie.Value = std::string(value);
    return true;
}

// 5.2.1
void ParseExpires(std::string_view value, TSetCookie& cookie)
{
    if (const std::optional<std::time_t> when = ParseCookieDate(value)) cookie.Expires = *when;
}

// 5.2.2: "-"? DIGIT+, saturating at the ends of the representable range.
void ParseMaxAge(std::string_view value, std::time_t now, TSetCookie& cookie)
{
    const bool negative = !value.empty() && value.front() == '-';
    const std::string_view digits = negative ? value.substr(1) : value;
    if (digits.empty()) return;
    for (const char c : digits)
        if (c < '0' || c > '9') return;
    const std::size_t significant = digits.find_first_not_of('0');
    // A minus sign settles the result whatever the number, so "-5", "-0", "0" and "000" all end
    // here.
    if (negative || significant == std::string_view::npos) {
        cookie.MaxAge = EarliestTime;
        return;
    }
    // For a negative now, LatestTime - now would itself overflow. The room is then LatestTime, and
    // adding the negative now to the seconds stays in range.
    const std::time_t room = now < 0 ? LatestTime : LatestTime - now;
    std::time_t seconds = 0;
    for (const char c : digits.substr(significant)) {
        const int digit = c - '0';
        // The test comes before the multiplication, which could overflow. With room 125 and
        // seconds 12, a digit 5 passes, as (125 - 5) / 10 is 12; a digit 6 gives 11 and saturates.
        if (seconds > (room - digit) / 10) {
            cookie.MaxAge = LatestTime;
            return;
        }
        seconds = seconds * 10 + digit;
    }
    cookie.MaxAge = now + seconds;
}

// 5.2.3
void ParseDomain(std::string_view value, TSetCookie& cookie)
{
    if (value.empty()) return;
    // The empty check has already run, so "Domain=." stores an empty string, while "Domain="
    // leaves the field as it was. Only one dot goes: "..a.b" becomes ".a.b".
    if (value.front() == '.') value.remove_prefix(1);
    cookie.Domain = Lower(value);
}

// 5.2.4
void ParsePath(std::string_view value, std::string_view requestPath, TSetCookie& cookie)
{
    // A value without a leading "/" still writes the field, so in "Path=/a; Path=b" the default
    // path replaces "/a".
    if (value.empty() || value.front() != '/')
        cookie.Path = DefaultCookiePath(requestPath);
    else
        cookie.Path = std::string(value);
}

// 5.2 steps 4-6 of the attribute loop: one cookie-av.
void ParseAttribute(std::string_view cookieAv, std::string_view requestPath, std::time_t now, TSetCookie& cookie)
{
    const std::size_t equals = cookieAv.find('=');
    // Without an "=", equals is npos and substr takes the whole text as the name, which is how a
    // bare "Secure" is recognised. "Secure=no" sets the flag too, as its value is not looked at.
    const std::string_view name = Trim(cookieAv.substr(0, equals));
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : Trim(cookieAv.substr(equals + 1));
    if (SameText(name, "Expires"))
        ParseExpires(value, cookie);
    else if (SameText(name, "Max-Age"))
        ParseMaxAge(value, now, cookie);
    else if (SameText(name, "Domain"))
        ParseDomain(value, cookie);
    else if (SameText(name, "Path"))
        ParsePath(value, requestPath, cookie);
    else if (SameText(name, "Secure"))
        cookie.Secure = true;
}

// 5.2 steps 1-3 of the attribute loop: the unparsed-attributes, ";" by ";".
void ParseAttributes(std::string_view unparsedAttributes, std::string_view requestPath, std::time_t now,
                     TSetCookie& cookie)
{
    // At the top of each pass the view begins with a ";", so removing one character is valid and
    // the loop is sure to end. An empty attribute, as in ";;", has an empty name and matches
    // nothing.
    while (!unparsedAttributes.empty()) {
        unparsedAttributes.remove_prefix(1);  // the ";"
        const std::size_t semicolon = unparsedAttributes.find(';');
        ParseAttribute(unparsedAttributes.substr(0, semicolon), requestPath, now, cookie);
        unparsedAttributes =
            semicolon == std::string_view::npos ? std::string_view() : unparsedAttributes.substr(semicolon);
    }
}

}  // namespace

std::string DefaultCookiePath(std::string_view requestPath)
{
    if (requestPath.empty() || requestPath.front() != '/') return "/";
    const std::size_t lastSlash = requestPath.rfind('/');
    // "/a" has its only slash at 0, and cutting there would leave an empty path; "/a/" gives "/a".
    if (lastSlash == 0) return "/";
    return std::string(requestPath.substr(0, lastSlash));
}

std::optional<TSetCookie> ParseSetCookie(std::string_view setCookieString, std::string_view requestPath,
                                         std::time_t now)
{
    const std::size_t semicolon = setCookieString.find(';');
    TSetCookie cookie;
    if (!ParseNameValuePair(setCookieString.substr(0, semicolon), cookie)) return std::nullopt;
    if (HoldsControlCharacter(cookie.Name) || HoldsControlCharacter(cookie.Value)) return std::nullopt;
    if (semicolon != std::string_view::npos)
        ParseAttributes(setCookieString.substr(semicolon), requestPath, now, cookie);
    return cookie;
}

}  // namespace platform
