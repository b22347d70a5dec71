# Runs at install time: fills the systemd user unit with the installed
# executable's full path. Expects ORVANA_UNIT_TEMPLATE, ORVANA_UNIT_OUT and
# ORVANA_BINDIR (absolute, or relative to CMAKE_INSTALL_PREFIX).
set(bindir "${ORVANA_BINDIR}")
if(NOT IS_ABSOLUTE "${bindir}")
  set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
set(exe "${bindir}/OrvanaIF")

# systemd's quoting: inside double quotes '\' and '"' take a backslash; '%'
# starts a specifier and '$' a variable, each doubled to stand for itself.
set(q "${exe}")
string(REPLACE "\\" "\\\\" q "${q}")
string(REPLACE "\"" "\\\"" q "${q}")
string(REPLACE "%" "%%" q "${q}")
string(REPLACE "$" "$$" q "${q}")
set(ORVANA_UNIT_EXEC "\"${q}\"")
configure_file("${ORVANA_UNIT_TEMPLATE}" "${ORVANA_UNIT_OUT}" @ONLY)
