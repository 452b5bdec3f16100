// The cookie store's choice of cookies for a request, through one table of
// header sequences. The wire tests show the header on the wire; these cover
// the rules that need a clock or several hosts.
#include <gtest/gtest.h>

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
        {"a parent domain applies, a look-alike host does not",
         {{false, "p=1; Domain=.meteo-velmirsk.ru"}, {false, "q=2; Domain=velmirsk.ru"}},
         "informer.meteo-velmirsk.ru", Now, "p=1"},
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

}  // namespace
