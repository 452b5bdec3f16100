// libcurl's entry points, as the HTTP client calls them: Curl().easy_init()
// and so on, one member per function, named as in libcurl without "curl_".
//
// Where libcurl is a shared library (Linux), it is opened on the first call
// of Curl(), that is at the first request, not at the program's start:
// libcurl brings some twenty-five shared objects of its own (TLS, Kerberos,
// LDAP, SSH, RTMP, IDN, ...), and loading and binding them cost a start that
// never fetches as much as the whole bare window takes to show. A static
// build (Windows) binds the same members directly.
#pragma once

#include <curl/curl.h>

#include <string>

// Every libcurl function the client uses, once: X(name) for curl_<name>.
#define WEATHER_CURL_FUNCTIONS(X)                                                                            \
    X(global_init)                                                                                          \
    X(easy_init)                                                                                            \
    X(easy_cleanup)                                                                                         \
    X(easy_setopt)                                                                                          \
    X(easy_strerror)                                                                                        \
    X(free)                                                                                                 \
    X(multi_init)                                                                                           \
    X(multi_cleanup)                                                                                        \
    X(multi_setopt)                                                                                         \
    X(multi_add_handle)                                                                                     \
    X(multi_remove_handle)                                                                                  \
    X(multi_perform)                                                                                        \
    X(multi_poll)                                                                                           \
    X(multi_info_read)                                                                                      \
    X(multi_strerror)                                                                                       \
    X(slist_append)                                                                                         \
    X(slist_free_all)                                                                                       \
    X(url)                                                                                                  \
    X(url_cleanup)                                                                                          \
    X(url_get)                                                                                              \
    X(url_set)

namespace platform {

struct TCurlApi {
#define WEATHER_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    WEATHER_CURL_FUNCTIONS(WEATHER_CURL_MEMBER)
#undef WEATHER_CURL_MEMBER
};

// The entry points, with libcurl loaded and its global state set up on the
// first call (once for the process; later calls return the same table).
// Raises EIdException, on this and every later call, when the library
// cannot be opened, lacks one of the functions, or fails to set itself up;
// a request then fails as any other transport failure does.
const TCurlApi& Curl();

// Opens the shared library `soname` and resolves every entry point from it,
// without setting libcurl up; raises EIdException naming what failed. Where
// libcurl is linked in, the bound table whatever `soname` says. Curl() uses
// it with libcurl's own soname; tests, with names that must fail.
TCurlApi OpenCurlLibrary(const std::string& soname);

}  // namespace platform
