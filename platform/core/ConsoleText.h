// The tools' text on its way to a person: what they print to stdout and
// stderr.
//
// The text is UTF-8. A Windows console shows the bytes a program writes in
// the console's own output code page (866 in a Russian cmd.exe), whatever
// code page the program's manifest chose for its narrow calls, so UTF-8
// bytes come out there as "ÐŸÐ¾Ð³Ð¾Ð´Ð°". To a console the text therefore goes
// as UTF-16 through WriteConsoleW, which shows it whatever the code page.
// To a file or a pipe it goes as its UTF-8 bytes on every system (through
// the C library, so in text mode on Windows: LF as CR LF), which is what a
// script or a test reading the output gets.
#pragma once

#include <cstdio>
#include <string_view>

#if defined(__MINGW32__)
#define WEATHER_PRINTF_FORMAT(formatAt, argsAt) __attribute__((format(gnu_printf, formatAt, argsAt)))
#elif defined(__GNUC__)
#define WEATHER_PRINTF_FORMAT(formatAt, argsAt) __attribute__((format(printf, formatAt, argsAt)))
#else
#define WEATHER_PRINTF_FORMAT(formatAt, argsAt)
#endif

namespace platform {

// Writes text to stream (stdout, stderr) as said above; false when the
// write failed. Text that is not well-formed UTF-8 reaches a console with
// U+FFFD in place of the bad bytes; what comes from outside goes through
// PrintableText first.
bool WriteText(std::FILE* stream, std::string_view text);

// std::fprintf's formatting, written by WriteText.
bool PrintText(std::FILE* stream, const char* format, ...) WEATHER_PRINTF_FORMAT(2, 3);

}  // namespace platform
