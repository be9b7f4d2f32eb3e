# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which
# std::thread and std::mutex need). libgcc, libstdc++ and winpthread are linked statically, so
# v4convert-cli.exe needs only the DLLs every Windows has. Programs the build runs (the tests,
# GoogleTest's listing of them) run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(V4_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${V4_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${V4_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${V4_MINGW_TRIPLET}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Headers and libraries come from the mingw-w64 tree and from the folder the staging script
# fills (CLI11, GoogleTest), never from the build machine's own /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${V4_MINGW_TRIPLET})
if(DEFINED ENV{V4_WINDOWS_DEPS})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{V4_WINDOWS_DEPS})
endif()
if(V4_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${V4_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine through cmake/wine-run, which makes the prefix and starts the Wine server apart.
find_program(V4_WINE wine)
if(V4_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
endif()
