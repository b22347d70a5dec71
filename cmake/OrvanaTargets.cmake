# orvana_folder_library(<name> [DEPS <targets>...])
# One static library from the .cpp files of the calling folder. Platform files
# follow the *_posix.cpp / *_win.cpp naming and are picked for the target OS.
function(orvana_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "_win\\.cpp$")
  endif()
  list(APPEND srcs ${ARG_EXTRA_SOURCES})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# orvana_add_gtest(<name> SOURCES <files>... LIBS <targets>... [LABELS <labels>...])
# A GoogleTest executable whose cases are registered with CTest one by one.
# Every program starts with HOME, XDG_* and ORVANA_REGISTRY_DIR inside the
# build tree (tests/support/sandbox_env.cpp), so no test can reach the real
# home; fixtures narrow them further.
function(orvana_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT;EXECUTOR" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/sandbox_env.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} orvana_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORVANA_TEST_SANDBOX_DIR="${CMAKE_BINARY_DIR}/test-sandbox"
    ORVANA_TEST_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    ORVANA_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_EXECUTOR)
    # Listing and running the tests both go through it (a wrapper such as
    # one that provides a display).
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_EXECUTOR}")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT ${ARG_TIMEOUT}
      LABELS "${ARG_LABELS}")
endfunction()
