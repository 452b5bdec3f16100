#include "platform/core/Utf8Locale.h"

#ifndef _WIN32
#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdlib>
#endif

namespace platform {

void UseUtf8Locale()
{
#ifndef _WIN32
    // setlocale fails for a locale that is not installed and leaves "C".
    if (std::setlocale(LC_CTYPE, "")) {
        const char* codeset = nl_langinfo(CODESET);
        if (codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0)) return;
    }
    const char* all = std::getenv("LC_ALL");
    ::setenv(all && *all ? "LC_ALL" : "LC_CTYPE", "C.UTF-8", 1);
    std::setlocale(LC_CTYPE, "");
#endif
}

}  // namespace platform
