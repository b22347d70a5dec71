# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix threads, so
# std::thread and std::mutex work) and a static runtime: the executables run
# on a bare Windows or under Wine without any MinGW DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVANA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVANA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVANA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")


# Test programs run through Wine when CTest starts them here.
find_program(ORVANA_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT ORVANA_WINE)
  find_program(ORVANA_WINE NAMES wine64 wine)
endif()
if(ORVANA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANA_WINE})
endif()

# What Debian ships only for the build machine (GoogleTest, SQLite, the HTTP
# library) is provided for Windows by this file, once the project exists.
set(CMAKE_PROJECT_OrvanaIF_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/windows/dependencies.cmake)
