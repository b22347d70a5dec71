# Included right after project() in the Windows cross-build (see
# toolchain-mingw64.cmake). Provides for Windows what the Linux build finds
# installed: GoogleTest (from the sources Debian ships), SQLite (compiled from
# its amalgamation) and the HTTP library (WinHTTP, part of Windows).

add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX)

# --- SQLite ---------------------------------------------------------------
include(${CMAKE_CURRENT_LIST_DIR}/sqlite-amalgamation.cmake)
orvana_sqlite_amalgamation(sqlite_dir)
add_library(orvana_sqlite3 STATIC ${sqlite_dir}/sqlite3.c)
set_source_files_properties(${sqlite_dir}/sqlite3.c PROPERTIES COMPILE_OPTIONS "-w")
target_include_directories(orvana_sqlite3 SYSTEM PUBLIC ${sqlite_dir})
target_compile_definitions(orvana_sqlite3 PRIVATE
  SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DEFAULT_FOREIGN_KEYS=0)
add_library(SQLite::SQLite3 ALIAS orvana_sqlite3)
# find_package(SQLite3) then takes these instead of searching the sysroot.
set(SQLite3_INCLUDE_DIR ${sqlite_dir} CACHE PATH "SQLite amalgamation (Windows build)" FORCE)
set(SQLite3_LIBRARY orvana_sqlite3 CACHE STRING "SQLite library target (Windows build)" FORCE)

# --- GoogleTest -----------------------------------------------------------
if(NOT DEFINED ORVANA_BUILD_TESTS OR ORVANA_BUILD_TESTS)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
  # find_package(GTest) takes the targets defined above.
  set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/packages/GTest CACHE PATH "GoogleTest (Windows build)" FORCE)
endif()

# --- HTTP -----------------------------------------------------------------
# The service library links CURL::libcurl; on Windows its transport is WinHTTP.
set(CURL_DIR ${CMAKE_CURRENT_LIST_DIR}/packages/CURL CACHE PATH "HTTP library (Windows build)" FORCE)
