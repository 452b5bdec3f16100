// The fuzz target of the cookie store: Set-cookie and Set-cookie2 values go
// in as answers of several hosts while a clock runs, and after each the
// Cookie header of the next request comes out. What must always hold:
//   - the header holds no CR, LF or other control byte (a tab inside a value
//     is the one exception), and every pair in it is "name=value" with a
//     value;
//   - every stored cookie has a name, no control byte in name or value, no
//     secure-prefixed name, a text within MaxCookieSize;
//   - a domain keeps at most MaxCookiesPerDomain cookies, the store at most
//     MaxCookies.
// A violation aborts, which libFuzzer and the plain replay main report.
//
// Input: lines ("\n"); the first byte of each chooses how its rest is set:
//   bit 0     Set-cookie2 instead of Set-cookie
//   bits 1-3  the answering host (7: a spread over 97 hosts, one for each
//             repetition, to reach the store's total bound)
//   bits 4-5  how far the clock moves first: 0, 1 s, 1 h, 100 years
//   bits 6-7  repetitions 1, 4, 16 or 64, the i-th (i > 0) with "r<i>"
//             before the name, so that the bounds are reached (a domain's
//             within one line, the store's after 47 spread lines)
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <string_view>

#include "platform/net/CookieStore.h"

namespace {

using platform::TIdCookieStore;

[[noreturn]] void Fail(const char* what, std::string_view text)
{
    std::fprintf(stderr, "cookie fuzz: %s: %.*s\n", what, int(text.size()), text.data());
    std::abort();
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void CheckHeader(std::string_view header)
{
    for (const char c : header)
        if (IsControl(static_cast<unsigned char>(c)) && c != '\t') Fail("control byte in the Cookie header", header);
    while (!header.empty()) {
        const std::size_t end = header.find("; ");
        const std::string_view pair = header.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (equals == 0 || equals == std::string_view::npos || equals + 1 == pair.size())
            Fail("a pair without name or value", pair);
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 2);
    }
}

void CheckStore(const TIdCookieStore& store)
{
    if (store.Cookies().size() > TIdCookieStore::MaxCookies) Fail("more cookies than the store keeps", "");
    std::map<std::string, std::size_t> perDomain;
    for (const platform::TIdCookie& c : store.Cookies()) {
        if (c.Name.empty()) Fail("a cookie without a name", c.Value);
        if (c.Name.size() + c.Value.size() > TIdCookieStore::MaxCookieSize) Fail("a cookie beyond the size", c.Name);
        for (const char b : c.Name + c.Value)
            if (IsControl(static_cast<unsigned char>(b)) && b != '\t') Fail("a control byte stored", c.Name);
        const std::string lower = [&] {
            std::string s = c.Name.substr(0, 9);
            for (char& ch : s) ch = char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
            return s;
        }();
        if (lower.starts_with("__secure-") || lower.starts_with("__host-")) Fail("a secure-prefixed name", c.Name);
        if (++perDomain[c.Domain] > TIdCookieStore::MaxCookiesPerDomain) Fail("more cookies than a domain keeps", c.Domain);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::array<std::string, 7> hosts = {
        "informer.meteo-velmirsk.ru", "other.meteo-velmirsk.ru", "meteo-velmirsk.ru",
        "sub.informer.meteo-velmirsk.ru", "127.0.0.1", "[::1]", "ru"};
    constexpr std::array<std::time_t, 4> clockSteps = {0, 1, 3600, std::time_t(100) * 365 * 86400};
    constexpr std::array<int, 4> repetitions = {1, 4, 16, 64};

    TIdCookieStore store;
    std::time_t now = 1'800'000'000;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t newline = input.find('\n');
        const std::string_view line = input.substr(0, newline);
        input = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
        if (line.empty()) continue;

        const auto selector = static_cast<unsigned char>(line[0]);
        const std::string_view text = line.substr(1);
        const bool version2 = selector & 1;
        const unsigned hostIndex = (selector >> 1) & 7;
        now += clockSteps[(selector >> 4) & 3];
        const int times = repetitions[selector >> 6];

        std::string host;
        for (int i = 0; i < times; ++i) {
            host = hostIndex < hosts.size() ? hosts[hostIndex] : "h" + std::to_string(i % 97) + ".meteo-velmirsk.ru";
            const std::string value = i == 0 ? std::string(text) : "r" + std::to_string(i) + std::string(text);
            if (version2)
                store.AddSetCookie2(value, host, "/velmirsk/4.png", now);
            else
                store.AddSetCookie(value, host, "/velmirsk/4.png", now);
        }
        CheckStore(store);
        CheckHeader(store.CookieHeader(host, "/velmirsk/4.png", now));
        CheckHeader(store.CookieHeader("informer.meteo-velmirsk.ru", "/", now));
    }
    return 0;
}
