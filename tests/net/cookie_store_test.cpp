// The cookie store's choice of cookies for a request, through tables of
// header sequences: how a Set-cookie line is read (value, attributes,
// dates, refused bytes and names) and where its cookie goes. The wire tests
// show the header on the wire; these cover the rules that need a clock or
// several hosts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/net/CookieStore.h"

using platform::TIdCookieStore;

namespace {

// Falls on Friday 15 January 2027, 08:00:00 UTC, which the Expires texts in the rows rely on:
// "08:00:00 GMT" of that day is this very second and "09:00:00 GMT" is 3600 seconds ahead.
// Changing this value means reworking those dates.
constexpr std::time_t Now = 1'800'000'000;

// One received header line. Version2 picks the Set-Cookie2 entry point, whose value may hold a
// comma-separated list of cookies; Host is the host that answered, and rows leave it out unless
// the cookie must come from elsewhere.
struct TSet {
    bool Version2;
    std::string Value;
    const char* Host = "informer.meteo-velmirsk.ru";
};

// The Sets are applied in order, all at the instant Now; At is the time of the later request, so a
// row lets cookies age by asking at Now plus some seconds. RequestPath stands last, with a
// default, so that only rows about paths have to give it.
struct TCase {
    const char* Name;
    std::vector<TSet> Sets;
    const char* RequestHost;
    std::time_t At;
    const char* Expected;
    const char* RequestPath = "/velmirsk/4.png";
};

// The same text as the default Host of TSet, so a row that names no other host asks the host that
// set the cookies.
const char* const Informer = "informer.meteo-velmirsk.ru";

// Plays the sets into a fresh store and returns the Cookie header value for one request. Each set
// is attributed to a request for /velmirsk/4.png, so a cookie without a valid Path gets the
// directory /velmirsk and is withheld from /other/4.png.
std::string HeaderAfter(const std::vector<TSet>& sets, const char* requestHost, std::time_t at,
                        const char* requestPath = "/velmirsk/4.png")
{
    TIdCookieStore store;
    for (const TSet& s : sets) {
        if (s.Version2)
            store.AddSetCookie2(s.Value, s.Host, "/velmirsk/4.png", Now);
        else
            store.AddSetCookie(s.Value, s.Host, "/velmirsk/4.png", Now);
    }
    // Only this call sees the caller's time; the sets above were stamped with Now. With Max-Age=60
    // and a request at Now + 120 the cookie is 60 seconds past its end and must be missing here.
    return store.CookieHeader(requestHost, requestPath, at);
}

// The whole header text is compared, so a row checks at once which cookies are sent, their order
// and the "; " between them. An empty Expected means that no cookie may be sent.
TEST(CookieStore, ChoosesCookiesForARequest)
{
    // Two rows traced. In the row on the last valid Max-Age, cookie o starts with 600; 1x, an
    // empty value, +5, - and "1 2" are not valid numbers, so 600 stands and o is still sent at
    // Now. In the saturation row the second k removes the first, while m must survive to Now plus
    // 100 years. That offset is 3,153,600,000 seconds, more than a 32-bit int holds, hence the LL
    // on its first factor.
    const std::vector<TCase> cases = {
        {"a cookie set again replaces the old value in place",
         {{false, "a=1"}, {false, "b=2"}, {false, "a=3"}}, Informer, Now, "a=3; b=2"},
        {"an expired cookie removes the stored one",
         {{false, "a=1"}, {false, "b=2"}, {false, "a=x; Max-Age=0"}}, Informer, Now, "b=2"},
        {"Max-Age and Expires run out with the clock",
         {{false, "m=1; Max-Age=60"}, {false, "e=1; Expires=Fri, 15 Jan 2027 08:00:00 GMT"}, {false, "k=1"}},
         Informer, Now + 120, "k=1"},
        {"a parent domain applies",
         {{false, "p=1; Domain=.meteo-velmirsk.ru"}}, Informer, Now, "p=1"},
        {"a cookie of another host stays there",
         {{false, "h=1", "other.meteo-velmirsk.ru"}}, Informer, Now, ""},
        {"host names compare without case",
         {{false, "c=1; Domain=Informer.Meteo-Velmirsk.RU"}}, "INFORMER.meteo-velmirsk.ru", Now, "c=1"},
        {"text without name=value is no cookie",
         {{false, "justtext"}, {false, "=v"}, {false, " \t=v"}}, Informer, Now, ""},

        // The value: everything after the first "=", only blanks around it removed.
        {"Set-cookie2 carries a list; quoted values keep their quotes",
         {{true, "x=1; Version=1, y=\"two, words\"; Version=1; Path=/"}}, Informer, Now, "x=1; y=\"two, words\""},
        {"quotes and the blanks inside them are the value's own",
         {{false, "foo=\"bar\""}, {false, "sp=\"  bar \""}, {false, "eq=a=b=c"}}, Informer, Now,
         "foo=\"bar\"; sp=\"  bar \"; eq=a=b=c"},
        {"spaces and tabs around name and value go, inner ones stay",
         {{false, " \t a b \t= \t x \t y \t; Path=/"}}, Informer, Now, "a b=x \t y"},

        // Attributes: names without regard to case, blanks and tabs trimmed, the last valid one counts.
        {"tabs around an attribute's name and value are trimmed",
         {{false, "t=1;\tpath\t=\t/elsewhere/\t"}, {false, "u=1;\tMAX-AGE\t=\t0\t"}}, Informer, Now, ""},
        {"the last Path counts",
         {{false, "a=1; Path=/elsewhere/; Path=/velmirsk/"}, {false, "b=1; Path=/velmirsk/; Path=/elsewhere/"}},
         Informer, Now, "a=1"},
        {"a Path not beginning with / gives the default path, the request's directory",
         {{false, "a=1; Path=elsewhere"}, {false, "b=1; Path=\"/\""}, {false, "c=1; Path="}}, Informer, Now,
         "a=1; b=1; c=1"},
        {"... which a request of another directory does not get",
         {{false, "a=1; Path=elsewhere"}, {false, "b=1; Path=\"/\""}, {false, "c=1; Path=/"}}, Informer, Now, "c=1",
         "/other/4.png"},
        {"the last Domain counts",
         {{false, "a=1; Domain=evil.example; Domain=meteo-velmirsk.ru"},
          {false, "b=1; Domain=meteo-velmirsk.ru; Domain=evil.example"}},
         "other.meteo-velmirsk.ru", Now, "a=1"},
        {"one leading dot is dropped, two leave a domain that matches nothing; a quoted one matches nothing",
         {{false, "a=1; Domain=..meteo-velmirsk.ru"}, {false, "b=1; Domain=\"meteo-velmirsk.ru\""},
          {false, "c=1; Domain=\"informer.meteo-velmirsk.ru\""}, {false, "d=1; Domain=.informer.meteo-velmirsk.ru"}},
         Informer, Now, "d=1"},
        {"the last Expires and the last valid Max-Age count",
         {{false, "e=1; Expires=Fri, 15 Jan 2027 09:00:00 GMT; Expires=Thu, 01 Jan 1970 00:00:00 GMT"},
          {false, "f=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Expires=Fri, 15 Jan 2027 09:00:00 GMT"},
          {false, "m=1; Max-Age=600; Max-Age=0"}, {false, "n=1; Max-Age=0; Max-Age=600"},
          {false, "o=1; Max-Age=600; Max-Age=1x; Max-Age=; Max-Age=+5; Max-Age=-; Max-Age= 1 2"}},
         Informer, Now, "f=1; n=1; o=1"},
        {"Max-Age wins over Expires, before or after it",
         {{false, "m=1; Max-Age=600; Expires=Thu, 01 Jan 1970 00:00:00 GMT"},
          {false, "n=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=600"},
          {false, "o=1; Max-Age=0; Expires=Fri, 15 Jan 2027 09:00:00 GMT"}},
         Informer, Now, "m=1; n=1"},
        {"a Max-Age beyond the range saturates: far negative expires, far positive outlives a past Expires",
         {{false, "k=1"}, {false, "k=1; Max-Age=-99999999999999999999"},
          {false, "m=1; Max-Age=99999999999999999999; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}},
         Informer, Now + 100LL * 365 * 86400, "m=1"},
        {"an Expires that is no cookie date is ignored: the cookie lasts for the run",
         {{false, "s=1"}, {false, "s=2; Expires=Mon, 01-Jan-2011 00: 00:00 GMT"}}, Informer, Now + 100LL * 365 * 86400,
         "s=2"},
        {"two-digit years: 69 is 2069, 70 is 1970",
         {{false, "a=1; Expires=Tue, 01-Jan-69 00:00:00 GMT"}, {false, "b=1; Expires=Thu, 01-Jan-70 00:00:01 GMT"}},
         Informer, Now, "a=1"},

        // Names that promise a secure origin cannot be honoured over plain HTTP.
        {"__Secure- and __Host- names are ignored in any case",
         {{false, "__Secure-a=1; Secure"}, {false, "__Host-b=1; Path=/"}, {false, "__secure-c=1"},
          {false, "__HoSt-d=1"}, {false, " __Host-e=1"}, {true, "__Host-f=1; Version=1, g=1"},
          {false, "__Securex=1"}, {false, "_Host-y=1"}},
         Informer, Now, "g=1; __Securex=1; _Host-y=1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(HeaderAfter(c.Sets, c.RequestHost, c.At, c.RequestPath), c.Expected);
    }
}

// A name or value holding a control byte other than the tab is ignored
// whole, in either header, whatever cookies stand beside it in a list.
TEST(CookieStore, IgnoresCookiesHoldingControlBytes)
{
    // The 33 bytes 0x00 to 0x1F and 0x7F. The tab is among them on purpose, as the one that must
    // be let through.
    std::vector<char> bytes;
    for (int b = 0; b < 0x20; ++b) bytes.push_back(char(b));
    bytes.push_back(char(0x7F));
    for (const char b : bytes) {
        SCOPED_TRACE("byte " + std::to_string(int(static_cast<unsigned char>(b))));
        // The count-and-character constructor keeps a NUL byte as a real character; text built
        // from a C string would end there and the zero case would test nothing.
        const std::string inName = "n" + std::string(1, b) + "x=1";
        const std::string inValue = "v=a" + std::string(1, b) + "b";
        // An inner tab is part of the name or value and comes back unchanged. With any other byte
        // both cookies vanish, and ok=1 shows that the store still takes the next one.
        const std::string expected = b == '\t' ? "n\tx=1; v=a\tb; ok=1" : "ok=1";
        EXPECT_EQ(HeaderAfter({{false, inName}, {false, inValue}, {false, "ok=1"}}, Informer, Now),
                  expected);
        // The same three cookies as one Set-Cookie2 list. The expected header is the same as for
        // separate lines, so a refused entry must not take its neighbours with it.
        const std::string list = inName + ", " + inValue + ", ok=1";
        EXPECT_EQ(HeaderAfter({{true, list}}, Informer, Now), expected);
    }
    // The case seen in the field: a bare CR that would start a header line of its own.
    EXPECT_EQ(HeaderAfter({{false, "cr=1\rX-Injected: yes"}, {false, "ok=1"}}, Informer, Now), "ok=1");
}

// Where a cookie set by one host goes: a table of (answering host,
// Set-Cookie) against the hosts that must and must not get it back.
TEST(CookieStore, KeepsCookiesToTheirDomain)
{
    // An empty SentTo means more than "sent nowhere": the row then demands that the store refuse
    // the cookie outright. Each row sets a single cookie, so the store ends with one entry or
    // none.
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
        // A new store for each row, since a cookie left by an earlier row would upset both the
        // count and the empty-header checks.
        TIdCookieStore store;
        if (c.Version2)
            store.AddSetCookie2(c.SetCookie, c.Host, "/velmirsk/4.png", Now);
        else
            store.AddSetCookie(c.SetCookie, c.Host, "/velmirsk/4.png", Now);
        // Tells a refused cookie from one that is kept but never matches; the header checks below
        // could not see that difference.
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
    // The length adds up as 4 bytes for "big=", 4084 for the value and 8 for the attributes, 4096
    // in all. The "x" put in front below makes it 4097 and also changes the name to xbig, so the
    // two cannot replace each other.
    const std::string fits = "big=" + std::string(4096 - 4 - attributes.size(), 'v') + attributes;
    store.AddSetCookie(fits, host, "/velmirsk/4.png", Now);
    store.AddSetCookie("x" + fits, host, "/velmirsk/4.png", Now);
    // An ASSERT, because the next line indexes the first cookie and must not run on an empty
    // store.
    ASSERT_EQ(store.Cookies().size(), 1u);
    EXPECT_EQ(store.Cookies()[0].Name, "big");
    store.Clear();

    // 50 per domain; the least recently set or sent goes first.
    for (int i = 0; i < 50; ++i) store.AddSetCookie("c" + std::to_string(i) + "=1", host, "/", Now);
    // Setting c0 again makes it recently used without adding an entry, which leaves c1 as the
    // oldest. The 51st cookie, c50, must therefore push out c1 and not c0.
    store.AddSetCookie("c0=2", host, "/", Now);
    store.AddSetCookie("c50=1", host, "/", Now);
    // Looks into the stored list instead of asking for a header, because CookieHeader counts as
    // use and would change the very order under test.
    const auto has = [&](const std::string& name) {
        return std::any_of(store.Cookies().begin(), store.Cookies().end(),
                           [&](const platform::TIdCookie& c) { return c.Name == name; });
    };
    EXPECT_EQ(store.Cookies().size(), 50u);
    EXPECT_TRUE(has("c0"));
    EXPECT_FALSE(has("c1"));
    EXPECT_TRUE(has("c50"));
    // Called for its effect only; the returned text is dropped. Before it c2 is the least recently
    // used and would be next to go. The call sends all 50 cookies, and afterwards c0 is the one
    // expected to make room for c51.
    store.CookieHeader(host, "/velmirsk/4.png", Now);  // sending counts as use: c2 now outlives the next
    store.AddSetCookie("c51=1", host, "/", Now);
    EXPECT_FALSE(has("c0"));
    EXPECT_TRUE(has("c2"));
    store.Clear();

    // 3000 in all, over 70 hosts of 50 cookies each: the earliest hosts' go.
    for (int h = 0; h < 70; ++h)
        for (int i = 0; i < 50; ++i)
            store.AddSetCookie("c" + std::to_string(i) + "=1", "h" + std::to_string(h) + ".meteo-velmirsk.ru", "/", Now);
    // 70 times 50 makes 3500 cookies, so 500 must go, which is all those of h0 to h9. That 50 fit
    // on every host also shows that the limit per domain counts each host by itself, although they
    // share a parent domain.
    EXPECT_EQ(store.Cookies().size(), 3000u);
    EXPECT_EQ(store.CookieHeader("h0.meteo-velmirsk.ru", "/", Now), "");
    EXPECT_NE(store.CookieHeader("h69.meteo-velmirsk.ru", "/", Now), "");
}

}  // namespace
