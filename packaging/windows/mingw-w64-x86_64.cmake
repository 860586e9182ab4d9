# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (POSIX threads flavour).
#   -DCMAKE_TOOLCHAIN_FILE=packaging/windows/mingw-w64-x86_64.cmake
#   -DDU_WINDOWS_DEPS=<prefix of the libraries built by packaging/windows/third-party.sh>
# Headers and libraries are taken from MinGW's own tree and that prefix only; programs
# (juceaide, windres) are the build machine's.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DU_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${DU_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DU_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${DU_MINGW_TRIPLET}-windres)

# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DU_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${DU_MINGW_TRIPLET} ${DU_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
