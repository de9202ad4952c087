# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (gcc-mingw-w64-x86-64-posix,
# g++-mingw-w64-x86-64-posix). The posix-thread compilers, because Qt's and our code use
# std::thread and std::mutex, which the win32-thread variant lacks.
#
# Only what decides the code goes here: scripts/setup-windows keys its cache of Qt by this
# file. ZE_WINDOWS_PREFIX names the folder of the libraries built for Windows (Qt, SQLite), as
# scripts/setup-windows prints it; find_package and find_library look there and in the
# toolchain's own folder only, never in the build machine's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZE_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${ZE_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZE_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT ZE_WINDOWS_PREFIX AND DEFINED ENV{ZE_WINDOWS_PREFIX})
    set(ZE_WINDOWS_PREFIX "$ENV{ZE_WINDOWS_PREFIX}")
endif()
# try_compile projects read this file again; hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZE_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${ZE_MINGW_TRIPLET})
if(ZE_WINDOWS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${ZE_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

