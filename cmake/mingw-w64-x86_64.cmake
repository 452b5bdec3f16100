# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix threads),
# running the built programs under wine64.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
#
# Libraries are looked up in the mingw sysroot and in WEATHER_WINDOWS_DEPS
# (build/windows-deps, filled by scripts/install-windows-deps).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-compilers.cmake)

if(NOT DEFINED WEATHER_WINDOWS_DEPS)
  get_filename_component(WEATHER_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps" ABSOLUTE)
endif()
set(WEATHER_WINDOWS_DEPS "${WEATHER_WINDOWS_DEPS}" CACHE PATH "Cross-built libraries for Windows")

list(APPEND CMAKE_FIND_ROOT_PATH ${WEATHER_WINDOWS_DEPS})

# The C and C++ runtimes and winpthreads linked in, so that the programs need
# no DLLs beside the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The programs and tests run under wine64 in the project's wine prefix
# (WEATHER_WINEPREFIX), with Qt's settings passed on to them.
get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run" ABSOLUTE)

# pkg-config (libpsl) reads the cross-built libraries' files only.
set(ENV{PKG_CONFIG_LIBDIR} "${WEATHER_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# zlib from libz-mingw-w64-dev: its static archive, not the DLL's import one.
set(ZLIB_USE_STATIC_LIBS ON)
