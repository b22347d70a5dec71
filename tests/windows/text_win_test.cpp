// The one UTF-8 <-> UTF-16 pair at the Win32 edge: one table, every valid
// case round-trips; an invalid byte becomes U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "app/platform/text_win.h"

namespace orvana {
namespace {

struct Case {
  const char* name;
  std::string utf8;
  std::wstring wide;
};

TEST(WideText, TableOfCasesRoundTrips) {
  const Case cases[] = {
      {"empty", "", L""},
      {"ascii", "OrvanaIF V1.0.2", L"OrvanaIF V1.0.2"},
      {"two-byte", "ausw\xC3\xA4hlen", L"ausw\u00e4hlen"},
      {"three-byte", "\xE2\x82\xAC 5", L"\u20ac 5"},
      {"four-byte (surrogate pair)", "\xF0\x9F\x98\x80", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
      {"embedded NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_wide(c.utf8), c.wide) << c.name;
    EXPECT_EQ(to_utf8(c.wide), c.utf8) << c.name;
    EXPECT_EQ(to_utf8(to_wide(c.utf8)), c.utf8) << c.name;
  }
}

TEST(WideText, InvalidByteBecomesTheReplacementCharacter) {
  EXPECT_EQ(to_wide("a\xFF" "b"), (std::wstring{L'a', wchar_t(0xFFFD), L'b'}));
  EXPECT_EQ(to_wide(std::string_view("abc", 2)), L"ab");  // the length decides, not a NUL
}

}  // namespace
}  // namespace orvana
