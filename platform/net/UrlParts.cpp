/*
 * Lets libcurl's URL parser take the address apart, checks scheme and user information on the
 * parsed result, and only then copies the parts into strings that outlive the parser's handle.
 */
#include "platform/net/UrlParts.h"

#include <charconv>
#include <memory>

#include "platform/net/CurlLibrary.h"
#include "platform/net/Exceptions.h"
#include "platform/net/HeaderText.h"

namespace platform {

namespace {

// Tells a part that is present but empty from an absent one; UrlPart returns an empty string for
// both.
bool HasUrlPart(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (Curl().url_get(url, part, &text, 0) != CURLUE_OK) return false;
    Curl().free(text);
    return true;
}

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags)
{
    char* text = nullptr;
    if (Curl().url_get(url, part, &text, flags) != CURLUE_OK) return {};
    std::string result(text);
    // libcurl allocated the text, so its own free releases it, once the copy is made.
    Curl().free(text);
    return result;
}

}  // namespace

TUrlParts SplitUrl(const std::string& address)
{
    std::unique_ptr<CURLU, decltype(TCurlApi::url_cleanup)> url(Curl().url(), Curl().url_cleanup);
    if (!url) throw EOutOfResources(SOutOfResources);
    // Any scheme parses, whatever protocols this libcurl was built with, so
    // that the check below alone decides, the same way on every build.
    if (Curl().url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        throw EIdException("Invalid URL");
    if (header_text::Lower(UrlPart(url.get(), CURLUPART_SCHEME, 0)) != "http")
        throw EIdException("Protocol not supported");
    if (HasUrlPart(url.get(), CURLUPART_USER) || HasUrlPart(url.get(), CURLUPART_PASSWORD) ||
        HasUrlPart(url.get(), CURLUPART_OPTIONS))
        throw EIdException("User information in a URL is not supported");
    TUrlParts parts;
    parts.Host = UrlPart(url.get(), CURLUPART_HOST, 0);
    // Without a port in the address this yields "80", the scheme's default.
    const std::string port = UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    std::from_chars(port.data(), port.data() + port.size(), parts.Port);
    parts.Path = UrlPart(url.get(), CURLUPART_PATH, 0);
    if (parts.Path.empty()) parts.Path.push_back('/');
    parts.Target = parts.Path;
    const std::string query = UrlPart(url.get(), CURLUPART_QUERY, 0);
    if (!query.empty()) parts.Target += "?" + query;
    return parts;
}

}  // namespace platform
