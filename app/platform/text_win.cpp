/*
 * Converts between UTF-8, UTF-16 and the system ANSI code page with the Windows conversion calls.
 * Each conversion makes two passes: one to size the result and one to fill it. Empty input or a
 * failed conversion gives an empty string.
 */
#include "app/platform/text_win.h"

#include <windows.h>

namespace orvana {
namespace {

std::wstring ToWide(UINT codePage, std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string FromWide(UINT codePage, std::wstring_view wide) {
  if (wide.empty()) return {};
  // Characters the ANSI code page lacks become "?". UTF-8 can hold every character, so it takes no
  // substitute.
  const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
  const int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    fallback, nullptr);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, fallback, nullptr);
  return text;
}

}  // namespace

std::wstring to_wide(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }
std::string to_utf8(std::wstring_view wide) { return FromWide(CP_UTF8, wide); }
// ANSI text goes through UTF-16 in both directions, since each conversion call pairs a code page
// with UTF-16.
std::string Utf8ToAnsi(const std::string& utf8) { return FromWide(CP_ACP, ToWide(CP_UTF8, utf8)); }
std::string AnsiToUtf8(const std::string& ansi) { return FromWide(CP_UTF8, ToWide(CP_ACP, ansi)); }

}  // namespace orvana
