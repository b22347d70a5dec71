# Windows cross-build: the HTTP transport is WinHTTP (service/*_win.cpp), so
# the target the service library links stands for WinHTTP here.
if(NOT TARGET CURL::libcurl)
  add_library(CURL::libcurl INTERFACE IMPORTED)
  set_target_properties(CURL::libcurl PROPERTIES INTERFACE_LINK_LIBRARIES "winhttp")
endif()
set(CURL_FOUND TRUE)
set(CURL_VERSION_STRING "WinHTTP")
