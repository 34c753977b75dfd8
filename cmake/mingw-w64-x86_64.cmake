# Cross build of the Windows console program with Debian's mingw-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# (packages g++-mingw-w64-x86-64, libz-mingw-w64-dev; wine to run the tests).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLORN_MINGW_TRIPLET x86_64-w64-mingw32)
# The -posix variants: GCC 12's win32 thread model has no std::mutex, and
# GoogleTest needs it.
set(CMAKE_C_COMPILER ${QUILLORN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLORN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLORN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLORN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib linked in, and the GCC and winpthreads runtimes too: the .exe then
# imports nothing but KERNEL32 and msvcrt.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the unit tests and the end-to-end tests through wine's 64-bit
# loader (Debian 12 has no wine64 command on PATH).
find_program(QUILLORN_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT QUILLORN_WINE64)
  find_program(QUILLORN_WINE64 NAMES wine64 wine)
endif()
if(QUILLORN_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLORN_WINE64})
endif()
