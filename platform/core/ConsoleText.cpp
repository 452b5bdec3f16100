#include "platform/core/ConsoleText.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace platform {

namespace {

#ifdef _WIN32
// The console stream writes to, or nullptr when it is a file, a pipe or
// nothing at all.
HANDLE ConsoleOf(std::FILE* stream)
{
    const int descriptor = ::_fileno(stream);
    if (descriptor < 0) return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
    return handle;
}

bool WriteToConsole(HANDLE console, std::string_view text)
{
    if (text.empty()) return true;
    if (text.size() > std::size_t(INT_MAX)) return false;
    const int size = int(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return false;
    std::wstring wide(std::size_t(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    // Older consoles refuse one large write; pieces end before a surrogate
    // pair would be cut.
    constexpr std::size_t Piece = 8192;
    for (std::size_t at = 0; at < wide.size();) {
        std::size_t count = std::min(Piece, wide.size() - at);
        if (at + count < wide.size() && IS_HIGH_SURROGATE(wide[at + count - 1])) --count;
        DWORD written = 0;
        if (!::WriteConsoleW(console, wide.data() + at, DWORD(count), &written, nullptr) || written == 0) return false;
        at += written;
    }
    return true;
}
#endif

}  // namespace

bool WriteText(std::FILE* stream, std::string_view text)
{
#ifdef _WIN32
    if (HANDLE console = ConsoleOf(stream)) {
        // What the C library still holds goes first, so the lines keep
        // their order.
        std::fflush(stream);
        return WriteToConsole(console, text);
    }
#endif
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

bool PrintText(std::FILE* stream, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return false;
    }
    std::string text(std::size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(std::size_t(length));
    return WriteText(stream, text);
}

}  // namespace platform
