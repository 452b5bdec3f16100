# Debian's mingw-w64 compilers for 64-bit Windows (posix threads) and where
# their libraries and headers are: the one description of the compiler,
# which the program's build (mingw-w64-x86_64.cmake), Qt's
# (scripts/windows/build-qt) and the libraries' (scripts/install-windows-deps,
# libpsl's meson cross file too) use, and the zip's strip and objdump
# (scripts/windows/make-zip). Each setting stays on one line of its own,
# `set(NAME VALUE ...)`, as scripts/windows/mingw-env reads them so.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
