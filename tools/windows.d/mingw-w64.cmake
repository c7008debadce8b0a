# CMake toolchain for x86_64 Windows with Debian's mingw-w64 (the posix
# threading model, which std::thread and Qt need). It finds libraries only in
# the mingw-w64 sysroot and in tools/windows' cache of cross-built libraries
# (VELMORA_WINDOWS_CACHE, ~/.cache/velmora-windows by default); Qt's build
# tools come from the build machine's Qt (QT_HOST_PATH). Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

if(NOT VELMORA_WINDOWS_CACHE)
  if(DEFINED ENV{VELMORA_WINDOWS_CACHE})
    set(VELMORA_WINDOWS_CACHE "$ENV{VELMORA_WINDOWS_CACHE}")
  else()
    set(VELMORA_WINDOWS_CACHE "$ENV{HOME}/.cache/velmora-windows")
  endif()
endif()
set(VELMORA_WINDOWS_CACHE "${VELMORA_WINDOWS_CACHE}" CACHE PATH "tools/windows' cache of cross-built libraries")
# try_compile projects read this file again: they get the cache folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_WINDOWS_CACHE)

# Every library of the cache that is built (it has a stamp).
set(prefixes /usr/${triplet})
file(GLOB stamps "${VELMORA_WINDOWS_CACHE}/stamps/*")
foreach(stamp ${stamps})
  get_filename_component(name ${stamp} NAME)
  if(NOT name MATCHES "\\.failed$" AND IS_DIRECTORY "${VELMORA_WINDOWS_CACHE}/${name}")
    list(APPEND prefixes "${VELMORA_WINDOWS_CACHE}/${name}")
  endif()
endforeach()
set(CMAKE_FIND_ROOT_PATH ${prefixes})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# Windows programs built here (the tests among them) run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run")
