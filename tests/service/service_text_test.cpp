// Credentials encoding, the query text and the URL helpers of the request frame.
#include <gtest/gtest.h>

#include "service/service_client.h"
#include "service/service_text.h"

namespace orvana {
namespace {

TEST(Base64Encode, StandardAlphabetWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {":", "Og=="},         {"a", "YQ=="},         {"ab", "YWI="},
      {"abc", "YWJj"},    {"praxis:geheim", "cHJheGlzOmdlaGVpbQ=="}, {"\x7f~", "f34="},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Base64Encode(in), out) << in;
}

TEST(Base64Encode, CharactersOutsideAsciiBecomeQuestionMarks) {
  // "Jörg:Paß€😀" as US-ASCII bytes: one "?" per character.
  EXPECT_EQ(TextToAsciiBytes("J\xC3\xB6rg:Pa\xC3\x9F\xE2\x82\xAC\xF0\x9F\x98\x80"), "J?rg:Pa???");
  EXPECT_EQ(Base64Encode("J\xC3\xB6rg:x"), Base64Encode("J?rg:x"));
  // Malformed UTF-8: every stray byte is one "?".
  EXPECT_EQ(TextToAsciiBytes("a\xFF\x80" "b\xC3"), "a??b?");
}

TEST(Base64Encode, LongValuesStayOnOneLine) {
  const std::string long_value(300, 'x');
  const std::string b64 = Base64Encode("user:" + long_value);
  EXPECT_EQ(b64.find('\n'), std::string::npos);
  EXPECT_EQ(b64.size(), (305 + 2) / 3 * 4);
}

TEST(ServiceQuery, FixedOrderNothingEscaped) {
  RuntimeConfig cfg;
  cfg.strTimezone = "Europe/Berlin";
  cfg.strApiKey = "K 1&2";
  EXPECT_EQ(ServiceQuery(cfg), "?timezone=Europe/Berlin&app=OrvanaIF&api_key=K 1&2&app_version=1.0.2");
}

TEST(ServiceText, CrLfPairsOnly) {
  EXPECT_EQ(RemoveCrLf("a\r\nb\rc\nd\r\n\r\n"), "ab\rc\nd");
  EXPECT_EQ(RemoveLf("Og\n==\n"), "Og==");
}

TEST(ServiceText, LoggableUrlDropsTheQuery) {
  EXPECT_EQ(LoggableUrl("https://h/p/ticker?timezone=x&api_key=SECRET"), "https://h/p/ticker");
  EXPECT_EQ(LoggableUrl("https://h/p\r\n/x"), "https://h/p/x");
}

TEST(ServiceText, PathSegmentEncoding) {
  const std::pair<std::string, std::string> cases[] = {
      {"4711", "4711"},
      {"A-1_b.c~", "A-1_b.c~"},
      {"../etc/passwd", "..%2Fetc%2Fpasswd"},
      {"x?api_key=1&y#z", "x%3Fapi_key%3D1%26y%23z"},
      {"a b%", "a%20b%25"},
      {"\xC3\xBC", "%C3%BC"},
      {"a\\b\r\n", "a%5Cb%0D%0A"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(EncodePathSegment(in), out) << in;
}

TEST(ServiceText, RemoveAllIsCaseSensitive) {
  EXPECT_EQ(RemoveAll("4711.pdf", ".pdf"), "4711");
  EXPECT_EQ(RemoveAll("a.pdfb.pdf.PDF", ".pdf"), "ab.PDF");
  EXPECT_EQ(RemoveAll("..pdfpdf", ".pdf"), ".pdf");
}

TEST(ParseAnswer, ObjectsArraysAndNothing) {
  EXPECT_TRUE(ParseAnswer("{'result':{'state':1,'msg':'ok','data':[]}}").IsDictionary());
  EXPECT_TRUE(ParseAnswer("[1,2]").IsCollection());
  EXPECT_TRUE(ParseAnswer("Failed to connect to 127.0.0.1").IsEmpty());
  EXPECT_TRUE(ParseAnswer("").IsEmpty());
}

}  // namespace
}  // namespace orvana
