// The transport's library as the client opens it: a library that is missing,
// or that is not libcurl, fails with a message that names what went wrong,
// and libcurl itself resolves every entry point.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/CurlLibrary.h"
#include "platform/net/Exceptions.h"

#ifdef __linux__

TEST(CurlLibrary, OpeningFailsWithTheReason)
{
    struct Case {
        const char* soname;
        const char* reason;
    };
    const Case cases[] = {
        {"libweather-no-such-library.so.0", "libweather-no-such-library.so.0"},
        {"libz.so.1", "libz.so.1 has no curl_global_init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        try {
            platform::OpenCurlLibrary(c.soname);
            ADD_FAILURE() << "opened";
        } catch (const platform::EIdException& e) {
            const std::string message = e.Message();
            EXPECT_TRUE(message.starts_with("The HTTP transport cannot start: ")) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

#endif

TEST(CurlLibrary, EveryEntryPointIsThere)
{
    const platform::TCurlApi& api = platform::Curl();
#define WEATHER_EXPECT_ENTRY(name) EXPECT_NE(api.name, nullptr) << "curl_" #name;
    WEATHER_CURL_FUNCTIONS(WEATHER_EXPECT_ENTRY)
#undef WEATHER_EXPECT_ENTRY
    EXPECT_NE(api.easy_strerror(CURLE_OK), nullptr);
}
