#include "companion/parameter.h"

#include <windows.h>
#include <shellapi.h>

#include "app/platform/text_win.h"

namespace orvana::companion {
namespace {

std::wstring TailAfterProgramName(const std::wstring& line) {
  std::size_t i = 0;
  if (i < line.size() && line[i] == L'"') {
    const std::size_t close = line.find(L'"', 1);
    i = close == std::wstring::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
  }
  while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  return line.substr(i);
}

// A caller that quotes the whole parameter (an argument vector turned into a
// command line) hands over exactly one quoted argument.
std::optional<std::wstring> Unquote(const std::wstring& tail) {
  const std::wstring line = L"x " + tail;
  int count = 0;
  wchar_t** args = CommandLineToArgvW(line.c_str(), &count);
  if (!args) return std::nullopt;
  std::optional<std::wstring> result;
  if (count == 2) result = args[1];
  LocalFree(args);
  return result;
}

}  // namespace

// ShellExecute passes the parameter text unquoted, so a folder with blanks
// arrives as several argv words: the parameter is the whole command line
// behind the program name. Windows paths hold no '"', so a leading quote can
// only be quoting.
std::optional<std::string> TakeParameter(int, char**) {
  const std::wstring tail = TailAfterProgramName(GetCommandLineW());
  if (tail.empty()) return std::nullopt;
  if (tail[0] != L'"') return WideToUtf8(tail);
  const auto unquoted = Unquote(tail);
  if (!unquoted) return std::nullopt;
  return WideToUtf8(*unquoted);
}

}  // namespace orvana::companion
