#include "platform/net/CurlLibrary.h"

#ifdef WEATHER_CURL_SONAME
#include <dlfcn.h>
#endif

#include <exception>

#include "platform/net/Exceptions.h"

namespace platform {

namespace {

constexpr const char* TransportCannotStart = "The HTTP transport cannot start: ";

#ifdef WEATHER_CURL_SONAME

std::string LoaderError()
{
    const char* text = dlerror();
    return text ? std::string(text) : std::string("unknown error");
}

#endif

// The table and libcurl's global set-up, done once. A failure is kept and
// raised again on every call, so that each request fails the same way.
struct TLoadedCurl {
    TLoadedCurl()
    {
        try {
#ifdef WEATHER_CURL_SONAME
            Api = OpenCurlLibrary(WEATHER_CURL_SONAME);
#else
            Api = OpenCurlLibrary("");
#endif
            if (const CURLcode result = Api.global_init(CURL_GLOBAL_DEFAULT); result != CURLE_OK)
                throw EIdException(TransportCannotStart + std::string(Api.easy_strerror(result)));
        } catch (...) {
            Failure = std::current_exception();
        }
    }

    TCurlApi Api;
    std::exception_ptr Failure;
};

}  // namespace

TCurlApi OpenCurlLibrary([[maybe_unused]] const std::string& soname)
{
    TCurlApi api;
#ifdef WEATHER_CURL_SONAME
    // Never closed: libcurl keeps threads and global state for the process.
    void* library = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw EIdException(TransportCannotStart + LoaderError());
#define WEATHER_CURL_RESOLVE(name)                                                               \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, "curl_" #name));              \
    if (!api.name) throw EIdException(TransportCannotStart + soname + " has no curl_" #name);
    WEATHER_CURL_FUNCTIONS(WEATHER_CURL_RESOLVE)
#undef WEATHER_CURL_RESOLVE
#else
#define WEATHER_CURL_BIND(name) api.name = &::curl_##name;
    WEATHER_CURL_FUNCTIONS(WEATHER_CURL_BIND)
#undef WEATHER_CURL_BIND
#endif
    return api;
}

const TCurlApi& Curl()
{
    static const TLoadedCurl loaded;
    if (loaded.Failure) std::rethrow_exception(loaded.Failure);
    return loaded.Api;
}

}  // namespace platform
