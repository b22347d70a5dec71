/*
 * Asks the system for its message text for a GetLastError number, trims the trailing period and
 * line break, and converts it to UTF-8; a number the system has no text for gives "error <n>".
 */
#include <windows.h>

#include <string>

#include "app/os_error_text.h"
#include "app/platform/text_win.h"

namespace orvana {

std::string OsErrorText(int code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = n && text ? std::wstring(text, n) : std::wstring();
  // The buffer FormatMessage allocated is freed with LocalFree once its text is copied.
  if (text) ::LocalFree(text);
  // FormatMessage ends its text with ".\r\n"; a log line takes it without.
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ' || words.back() == L'.'))
    words.pop_back();
  if (words.empty()) return "error " + std::to_string(code);
  return to_utf8(words);
}

}  // namespace orvana
