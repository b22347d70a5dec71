#include "companion/parameter.h"

#include <windows.h>

#include "app/platform/text_win.h"

namespace orvana::companion {

// ShellExecute passes the parameter text unquoted, so a folder with blanks
// arrives as several argv words; the parameter is the whole command line
// behind the program name.
std::optional<std::string> TakeParameter(int, char**) {
  const std::wstring line = GetCommandLineW();
  std::size_t i = 0;
  if (i < line.size() && line[i] == L'"') {
    const std::size_t close = line.find(L'"', 1);
    i = close == std::wstring::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
  }
  while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  if (i >= line.size()) return std::nullopt;
  return WideToUtf8(line.substr(i));
}

}  // namespace orvana::companion
