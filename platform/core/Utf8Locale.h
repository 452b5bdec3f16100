// Making sure the program runs with a UTF-8 character set on POSIX systems.
//
// Qt and Xlib take the character set from the locale the environment names.
// Under the POSIX locale (no LANG, as in containers and minimal systems)
// Xlib writes a window's WM_NAME as a Latin-1 STRING holding the title's
// UTF-8 bytes, so a window manager or tool that reads WM_NAME shows or
// matches garbage in place of a Cyrillic title. glibc always has C.UTF-8.
#pragma once

namespace platform {

// When the environment's locale (LC_ALL, else LC_CTYPE, else LANG) has no
// UTF-8 character set, or names a locale that is not installed, points the
// environment's character set at C.UTF-8: LC_ALL when that is what decides,
// LC_CTYPE otherwise, so that the other categories stay as they were. Call
// before the application object exists, as that reads the environment.
// Does nothing on Windows.
void UseUtf8Locale();

}  // namespace platform
