/*
 * These tests cover Utf8ToCp1252 and Cp1252ToUtf8. A character table is checked in both
 * directions, and all 256 byte values must survive a round trip through UTF-8. Characters or
 * malformed runs that the single-byte page cannot hold must each turn into one '?'.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/codepage.h"

namespace orvana {
namespace {

struct CodeCase {
  const char* name;
  std::string utf8;
  std::string cp1252;
};

// Gives each parameter its case name in test output instead of a dump of raw bytes.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public ::testing::TestWithParam<CodeCase> {};

TEST_P(RoundTrip, BothWays) {
  EXPECT_EQ(Utf8ToCp1252(GetParam().utf8), GetParam().cp1252);
  EXPECT_EQ(Cp1252ToUtf8(GetParam().cp1252), GetParam().utf8);
}

// The Unassigned case checks that bytes with no character in the code page still round trip, each
// through its own two-byte UTF-8 form.
INSTANTIATE_TEST_SUITE_P(
    Characters, RoundTrip,
    ::testing::Values(CodeCase{"Ascii", "Charge A7;", "Charge A7;"},
                      CodeCase{"Umlauts", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84", "\xE4\xF6\xFC\xDF\xC4"},
                      CodeCase{"Euro", "\xE2\x82\xAC", "\x80"},
                      CodeCase{"Quotes", "\xE2\x80\x9E\xE2\x80\x9C", "\x84\x93"},
                      CodeCase{"Unassigned", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "\x81\x8D\x8F\x90\x9D"},
                      CodeCase{"LatinOne", "\xC2\xA0\xC3\xBF", "\xA0\xFF"}));

// The conversion from UTF-8 must invert the conversion to UTF-8 for every byte, including the
// unassigned ones.
TEST(Codepage, EveryByteSurvivesTheWayThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

struct Unmappable {
  const char* name;
  std::string utf8;
  std::string cp1252;
};

void PrintTo(const Unmappable& c, std::ostream* os) { *os << c.name; }

class ToQuestionMark : public ::testing::TestWithParam<Unmappable> {};

TEST_P(ToQuestionMark, ForWhatTheCodePageCannotHold) {
  EXPECT_EQ(Utf8ToCp1252(GetParam().utf8), GetParam().cp1252);
}

// One '?' replaces each unmappable character whatever its UTF-8 length, whether it is two, three
// or four bytes. A stray byte also gives one '?', as does a sequence cut off at the end of the
// text.
INSTANTIATE_TEST_SUITE_P(
    Characters, ToQuestionMark,
    ::testing::Values(Unmappable{"Cyrillic", "a\xD0\x96" "b", "a?b"},
                      Unmappable{"Emoji", "\xF0\x9F\x98\x80", "?"},
                      Unmappable{"LoneSurrogate", "\xED\xA0\x80", "?"},
                      Unmappable{"C1ControlWithoutByte", "\xC2\x80", "?"},
                      Unmappable{"StrayByte", "x\xFFy", "x?y"},
                      Unmappable{"CutSequence", "x\xC3", "x?"}));

}  // namespace
}  // namespace orvana
