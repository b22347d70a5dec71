# Windows cross-build: the GoogleTest targets come from /usr/src/googletest,
# added by cmake/windows/dependencies.cmake.
foreach(t gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${t})
    add_library(GTest::${t} ALIAS ${t})
  endif()
endforeach()
set(GTest_FOUND TRUE)
