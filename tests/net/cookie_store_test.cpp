// The cookie store's choice of cookies for a request, through one table of
// header sequences. The wire tests show the header on the wire; these cover
// the rules that need a clock or several hosts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/net/CookieStore.h"

using platform::TIdCookieStore;

namespace {

constexpr std::time_t Now = 1'800'000'000;

struct TSet {
    bool Version2;
    const char* Value;
    const char* Host = "informer.meteo-velmirsk.ru";
};

struct TCase {
    const char* Name;
    std::vector<TSet> Sets;
    const char* RequestHost;
    std::time_t At;
    const char* Expected;
};

TEST(CookieStore, ChoosesCookiesForARequest)
{
    const std::vector<TCase> cases = {
        {"a cookie set again replaces the old value in place",
         {{false, "a=1"}, {false, "b=2"}, {false, "a=3"}}, "informer.meteo-velmirsk.ru", Now, "a=3; b=2"},
        {"an expired cookie removes the stored one",
         {{false, "a=1"}, {false, "b=2"}, {false, "a=x; Max-Age=0"}}, "informer.meteo-velmirsk.ru", Now, "b=2"},
        {"Max-Age and Expires run out with the clock",
         {{false, "m=1; Max-Age=60"}, {false, "e=1; Expires=Fri, 15 Jan 2027 08:00:00 GMT"}, {false, "k=1"}},
         "informer.meteo-velmirsk.ru", Now + 120, "k=1"},
        {"Max-Age wins over Expires",
         {{false, "m=1; Max-Age=600; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}},
         "informer.meteo-velmirsk.ru", Now, "m=1"},
        {"a parent domain applies",
         {{false, "p=1; Domain=.meteo-velmirsk.ru"}}, "informer.meteo-velmirsk.ru", Now, "p=1"},
        {"a cookie of another host stays there",
         {{false, "h=1", "other.meteo-velmirsk.ru"}}, "informer.meteo-velmirsk.ru", Now, ""},
        {"Set-cookie2 carries a list; quoted values are unquoted",
         {{true, "x=1; Version=1, y=\"two, words\"; Version=1; Path=/"}},
         "informer.meteo-velmirsk.ru", Now, "x=1; y=two, words"},
        {"host names compare without case",
         {{false, "c=1; Domain=Informer.Meteo-Velmirsk.RU"}}, "INFORMER.meteo-velmirsk.ru", Now, "c=1"},
        {"text without name=value is no cookie",
         {{false, "justtext"}, {false, "=v"}}, "informer.meteo-velmirsk.ru", Now, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TIdCookieStore store;
        for (const TSet& s : c.Sets) {
            if (s.Version2)
                store.AddSetCookie2(s.Value, s.Host, "/velmirsk/4.png", Now);
            else
                store.AddSetCookie(s.Value, s.Host, "/velmirsk/4.png", Now);
        }
        EXPECT_EQ(store.CookieHeader(c.RequestHost, "/velmirsk/4.png", c.At), c.Expected);
    }
}

// Where a cookie set by one host goes: a table of (answering host,
// Set-Cookie) against the hosts that must and must not get it back.
TEST(CookieStore, KeepsCookiesToTheirDomain)
{
    struct TDomainCase {
        const char* Host;
        const char* SetCookie;
        bool Version2;
        std::vector<const char*> SentTo;
        std::vector<const char*> NotSentTo;
    };
    const char* const informer = "informer.meteo-velmirsk.ru";
    const std::vector<TDomainCase> cases = {
        {informer, "a=1", false, {informer}, {"sub.informer.meteo-velmirsk.ru", "meteo-velmirsk.ru"}},
        {informer, "a=1; Domain=", false, {informer}, {"sub.informer.meteo-velmirsk.ru"}},
        {informer, "a=1; Domain=.meteo-velmirsk.ru", false,
         {informer, "meteo-velmirsk.ru", "other.meteo-velmirsk.ru"}, {"velmirsk.ru", "evil.example"}},
        {informer, "a=1; Domain=INFORMER.meteo-velmirsk.ru", false,
         {informer, "sub.informer.meteo-velmirsk.ru"}, {"other.meteo-velmirsk.ru"}},
        {informer, "dom_evil=1; Domain=evil.example", false, {}, {"evil.example", informer}},
        {informer, "dom_sub=1; Domain=sub.informer.meteo-velmirsk.ru", false, {}, {"sub.informer.meteo-velmirsk.ru"}},
        {informer, "dom_ru=1; Domain=.ru", false, {}, {"anything.ru", informer}},
        {informer, "v2a=1; Version=1; Domain=evil2.example", true, {}, {"evil2.example", informer}},
        {informer, "ip=1; Domain=127.0.0.1", false, {}, {"127.0.0.1", informer}},
        {informer, "s=1; Secure", false, {}, {informer}},
        {"127.0.0.1", "ip=1; Domain=127.0.0.1", false, {"127.0.0.1"}, {"x.127.0.0.1"}},
        {"127.0.0.1", "ip=1; Domain=0.0.1", false, {}, {"127.0.0.1", "0.0.1"}},
        {"127.0.0.1", "ip=1", false, {"127.0.0.1"}, {"x.127.0.0.1"}},
        {"[::1]", "ip6=1; Domain=[::1]", false, {"[::1]"}, {}},
        // A public suffix that is the host itself keeps the cookie host-only.
        {"ru", "p=1; Domain=ru", false, {"ru"}, {"anything.ru"}},
    };
    for (const TDomainCase& c : cases) {
        SCOPED_TRACE(std::string(c.Host) + " " + c.SetCookie);
        TIdCookieStore store;
        if (c.Version2)
            store.AddSetCookie2(c.SetCookie, c.Host, "/velmirsk/4.png", Now);
        else
            store.AddSetCookie(c.SetCookie, c.Host, "/velmirsk/4.png", Now);
        EXPECT_EQ(store.Cookies().size(), c.SentTo.empty() ? 0u : 1u);
        for (const char* host : c.SentTo) EXPECT_NE(store.CookieHeader(host, "/velmirsk/4.png", Now), "") << host;
        for (const char* host : c.NotSentTo) EXPECT_EQ(store.CookieHeader(host, "/velmirsk/4.png", Now), "") << host;
    }
}

TEST(CookieStore, StaysWithinItsBounds)
{
    const std::string host = "informer.meteo-velmirsk.ru";
    TIdCookieStore store;
    // Name, value and attributes: 4096 bytes are a cookie, 4097 are not.
    const std::string attributes = "; Path=/";
    const std::string fits = "big=" + std::string(4096 - 4 - attributes.size(), 'v') + attributes;
    store.AddSetCookie(fits, host, "/velmirsk/4.png", Now);
    store.AddSetCookie("x" + fits, host, "/velmirsk/4.png", Now);
    ASSERT_EQ(store.Cookies().size(), 1u);
    EXPECT_EQ(store.Cookies()[0].Name, "big");
    store.Clear();

    // 50 per domain; the least recently set or sent goes first.
    for (int i = 0; i < 50; ++i) store.AddSetCookie("c" + std::to_string(i) + "=1", host, "/", Now);
    store.AddSetCookie("c0=2", host, "/", Now);
    store.AddSetCookie("c50=1", host, "/", Now);
    const auto has = [&](const std::string& name) {
        return std::any_of(store.Cookies().begin(), store.Cookies().end(),
                           [&](const platform::TIdCookie& c) { return c.Name == name; });
    };
    EXPECT_EQ(store.Cookies().size(), 50u);
    EXPECT_TRUE(has("c0"));
    EXPECT_FALSE(has("c1"));
    EXPECT_TRUE(has("c50"));
    store.CookieHeader(host, "/velmirsk/4.png", Now);  // sending counts as use: c2 now outlives the next
    store.AddSetCookie("c51=1", host, "/", Now);
    EXPECT_FALSE(has("c0"));
    EXPECT_TRUE(has("c2"));
    store.Clear();

    // 3000 in all, over 70 hosts of 50 cookies each: the earliest hosts' go.
    for (int h = 0; h < 70; ++h)
        for (int i = 0; i < 50; ++i)
            store.AddSetCookie("c" + std::to_string(i) + "=1", "h" + std::to_string(h) + ".meteo-velmirsk.ru", "/", Now);
    EXPECT_EQ(store.Cookies().size(), 3000u);
    EXPECT_EQ(store.CookieHeader("h0.meteo-velmirsk.ru", "/", Now), "");
    EXPECT_NE(store.CookieHeader("h69.meteo-velmirsk.ru", "/", Now), "");
}

}  // namespace
