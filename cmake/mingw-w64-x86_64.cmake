# Cross-building for Windows x86_64 with Debian's mingw-w64 compiler (the
# posix-thread variant: the win32 one has no std::thread or std::mutex).
#
#   cmake -S . -B build-windows \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DTESSAFORM_WINDOWS_DEPS=/path/to/prefix
#
# TESSAFORM_WINDOWS_DEPS is the prefix of the cross-built dependencies
# (scripts/build-windows-deps.sh prints it). Programs are linked statically,
# so tessaform.exe needs only the DLLs of Windows itself; Wine runs the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

set(TESSAFORM_WINDOWS_DEPS "$ENV{TESSAFORM_WINDOWS_DEPS}" CACHE PATH
    "Prefix of the dependencies cross-built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSAFORM_WINDOWS_DEPS)

# Libraries, headers and packages come from the compiler's own folder and the
# dependency prefix only, never from this machine's /usr; programs (the
# native tools) from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${TESSAFORM_WINDOWS_DEPS})
set(CMAKE_PREFIX_PATH ${TESSAFORM_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${TESSAFORM_WINDOWS_DEPS}/lib/pkgconfig:${TESSAFORM_WINDOWS_DEPS}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained program: the C++ runtime, libgcc and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine (64-bit loader, no debug chatter).
find_program(WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT WINE64)
  find_program(WINE64 NAMES wine64 wine)
endif()
if(WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE64})
endif()
