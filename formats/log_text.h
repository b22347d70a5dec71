#pragma once
// A log entry is one line: whatever text reaches it (a service answer, an
// error text from SQLite or the OS, a path, a file name) may hold line breaks
// that would forge entries of their own.
#include <string>
#include <string_view>

namespace orvana {

// Appends the byte, a control character as an escape: CR, LF and TAB as
// \r, \n, \t, the others below 0x20 and DEL as \xHH.
void AppendLogByte(std::string& out, unsigned char c);

// The text with every control character escaped as AppendLogByte does.
// Escaped text holds none, so escaping it again changes nothing.
std::string EscapeControlCharacters(std::string_view text);

}  // namespace orvana
