# Runs at install time: fills the desktop entry with the installed
# executable's full path. Expects ORVANA_DESKTOP_TEMPLATE, ORVANA_DESKTOP_OUT
# and ORVANA_BINDIR (absolute, or relative to CMAKE_INSTALL_PREFIX).
set(bindir "${ORVANA_BINDIR}")
if(NOT IS_ABSOLUTE "${bindir}")
  set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
set(exe "${bindir}/OrvanaIF")

# Exec quoting of the desktop-entry format: inside double quotes, '"', '`',
# '$' and '\' take a backslash; the value is then a string whose own escape
# doubles every backslash. '%' would start a field code.
set(q "${exe}")
string(REPLACE "\\" "\\\\\\\\" q "${q}")
string(REPLACE "\"" "\\\\\"" q "${q}")
string(REPLACE "`" "\\\\`" q "${q}")
string(REPLACE "$" "\\\\$" q "${q}")
string(REPLACE "%" "%%" q "${q}")
set(ORVANA_DESKTOP_EXEC "\"${q}\"")
string(REPLACE "\\" "\\\\" ORVANA_DESKTOP_TRYEXEC "${exe}")
configure_file("${ORVANA_DESKTOP_TEMPLATE}" "${ORVANA_DESKTOP_OUT}" @ONLY)
