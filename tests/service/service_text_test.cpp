// Credentials encoding, the query text and the URL helpers of the request frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "formats/json.h"
#include "service/answer_log_text.h"
#include "service/service_client.h"
#include "service/service_text.h"

namespace orvana {
namespace {

TEST(Base64Encode, StandardAlphabetWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {":", "Og=="},         {"a", "YQ=="},         {"ab", "YWI="},
      {"abc", "YWJj"},    {"praxis:geheim", "cHJheGlzOmdlaGVpbQ=="}, {"\x7f~", "f34="},
  };
  // A trailing remainder of one byte gets "==" and one of two bytes gets "=", as with "a" and
  // "ab".
  for (const auto& [in, out] : cases) EXPECT_EQ(Base64Encode(in), out) << in;
}

TEST(Base64Encode, TheBytesGoOutAsTheyAre) {
  // "Jörg:Müller-24" in UTF-8, as RFC 7617 asks.
  EXPECT_EQ(Base64Encode("J\xC3\xB6rg:M\xC3\xBCller-24"), "SsO2cmc6TcO8bGxlci0yNA==");
}

TEST(ServiceText, Latin1BytesOfTheLogin) {
  struct Case {
    std::string in, out;
    bool exact;
  };
  const Case cases[] = {
      {"praxis:geheim", "praxis:geheim", true},
      {"J\xC3\xB6rg:Pa\xC3\x9F \xC2\xA0\xC3\xBF", "J\xF6rg:Pa\xDF \xA0\xFF", true},
      // Beyond U+00FF (the euro sign, an emoji): one "?" each, and not exact.
      {"x\xE2\x82\xAC\xF0\x9F\x98\x80y", "x??y", false},
      // Malformed UTF-8: every stray byte is one "?".
      {"a\xFF\x80" "b\xC3", "a??b?", false},
  };
  for (const auto& c : cases) {
    // exact starts as the opposite of the expected value, so the check proves TextToLatin1Bytes
    // wrote it.
    bool exact = !c.exact;
    EXPECT_EQ(TextToLatin1Bytes(c.in, &exact), c.out) << c.in;
    EXPECT_EQ(exact, c.exact) << c.in;
  }
}

TEST(Base64Encode, LongValuesStayOnOneLine) {
  const std::string long_value(300, 'x');
  const std::string b64 = Base64Encode("user:" + long_value);
  EXPECT_EQ(b64.find('\n'), std::string::npos);
  // "user:" plus 300 bytes is 305 bytes. Rounded up, that is 103 groups of three, giving 412
  // characters with no line break.
  EXPECT_EQ(b64.size(), (305 + 2) / 3 * 4);
}

TEST(ServiceQuery, FixedOrderNothingEscaped) {
  RuntimeConfig cfg;
  cfg.timeZone = "Europe/Berlin";
  cfg.apiKey = "K 1&2";
  // The space and "&" in the api key go out unescaped, right after "?".
  EXPECT_EQ(ServiceQuery(cfg), "?timezone=Europe/Berlin&app=OrvanaIF&api_key=K 1&2&app_version=1.0.2");
}

TEST(ServiceText, CrLfPairsOnly) {
  // Only CR LF pairs go. The lone "\r" and the lone "\n" in "b\rc\nd" stay.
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
  // Every lower-case ".pdf" is removed wherever it stands. The capital ".PDF" stays.
  EXPECT_EQ(RemoveAll("a.pdfb.pdf.PDF", ".pdf"), "ab.PDF");
  // The removal is a single pass: taking ".pdf" out of "..pdfpdf" forms a new ".pdf", which stays.
  EXPECT_EQ(RemoveAll("..pdfpdf", ".pdf"), ".pdf");
}

TEST(ParseAnswer, ObjectsArraysAndNothing) {
  // Single-quoted strings are accepted as JSON.
  EXPECT_TRUE(ParseAnswer("{'result':{'state':1,'msg':'ok','data':[]}}").IsDictionary());
  EXPECT_TRUE(ParseAnswer("[1,2]").IsCollection());
  // Text that is not JSON, such as a libcurl error message, parses to an empty value rather than
  // failing.
  EXPECT_TRUE(ParseAnswer("Failed to connect to 127.0.0.1").IsEmpty());
  EXPECT_TRUE(ParseAnswer("").IsEmpty());
}

// Past the size where recordings wait as text, the tree reads the same, and
// it outlives the caller's hold on the text.
TEST(ParseAnswer, ALargeAnswerReadsLikeASmallOne) {
  const std::string recording = R"({"recording":{"torso_id":1,"note":")" + std::string(200, 'n') + R"("}})";
  std::string text = R"({"result":{"state":1,"msg":"ok","data":[)";
  while (text.size() < kRecordingsWaitFrom) text += recording + ",";
  text += recording + "]}}";
  const std::string small = ConvertToJson(ParseAnswer(text));
  auto shared = std::make_shared<const std::string>(text);
  const JsonValue tree = ParseAnswer(shared);
  // The only hold on the text is dropped before the tree is read, so the tree must keep what it
  // needs by itself.
  shared.reset();
  EXPECT_EQ(ConvertToJson(tree), small);
  EXPECT_EQ(GetDictItem(tree, {"result", "state"}).ToText(), "1");
}

}  // namespace
}  // namespace orvana

namespace orvana {
namespace {

RuntimeConfig Secrets() {
  RuntimeConfig c;
  c.apiKey = "KEY-4711";
  c.userName = "praxis";
  c.password = "geheim";
  return c;
}

TEST(LoggableAnswer, SecretsOfTheRequestNeverReachTheLog) {
  const RuntimeConfig c = Secrets();
  const std::string echoed = "GET /x?api_key=KEY-4711 Authorization: Basic " + Base64Encode("praxis:geheim") +
                             " user praxis:geheim pw=geheim";
  const std::string logged = LoggableAnswer(c, echoed);
  for (const char* secret : {"KEY-4711", "geheim", "cHJheGlzOmdlaGVpbQ=="}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in " << logged;
  }
  // The api key, the Base64 login, the raw "user:password" form and the bare password are each
  // replaced by "***".
  EXPECT_EQ(logged, "GET /x?api_key=*** Authorization: Basic *** user *** pw=***");
  // Empty values are no secrets: nothing is replaced.
  EXPECT_EQ(LoggableAnswer(RuntimeConfig{}, "a:b"), "a:b");
}

TEST(LoggableAnswer, BothFormsOfALoginWithUmlautsAreHidden) {
  RuntimeConfig c = Secrets();
  c.password = "M\xC3\xBCller-24";
  const std::string latin1 = "praxis:M\xFCller-24";
  const std::string echoed = "utf8 " + Base64Encode("praxis:M\xC3\xBCller-24") + " latin1 " + Base64Encode(latin1) +
                             " raw " + latin1 + " pw M\xFCller-24";
  EXPECT_EQ(LoggableAnswer(c, echoed), "utf8 *** latin1 *** raw *** pw ***");
}

TEST(LoggableAnswer, LineBreaksAndControlCharactersCannotForgeEntries) {
  const std::pair<std::string, std::string> cases[] = {
      {"ok", "ok"},
      {"a\r\n2020-11-18 07:05:09: forged", "a\\r\\n2020-11-18 07:05:09: forged"},
      {std::string("t\tb\x01\x7F\0z", 7), "t\\tb\\x01\\x7F\\x00z"},
      {"\xC3\xA4 stays", "\xC3\xA4 stays"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(LoggableAnswer(RuntimeConfig{}, in), out);
}

TEST(LoggableAnswer, ALongAnswerIsCutWithItsSizeNoted) {
  const std::string answer = "\xC3\xA4" + std::string(5000, 'x');
  const std::string logged = LoggableAnswer(RuntimeConfig{}, answer);
  EXPECT_EQ(logged.substr(0, 2000), answer.substr(0, 2000));
  // The answer is 2 + 5000 = 5002 bytes. The first 2000 are kept, followed by the size note.
  EXPECT_EQ(logged.substr(2000), " ... (5002 bytes in all)");
  // Never cut inside a character.
  const std::string umlauts = std::string(1999, 'x') + "\xC3\xA4" + "tail";
  // The ä occupies bytes 2000 and 2001, so it is kept whole. That gives 2001 bytes kept, and the
  // total is 1999 + 2 + 4 = 2005.
  EXPECT_EQ(LoggableAnswer(RuntimeConfig{}, umlauts), std::string(1999, 'x') + "\xC3\xA4 ... (2005 bytes in all)");
  // A prefix of a larger answer names the whole size.
  EXPECT_EQ(LoggableAnswer(RuntimeConfig{}, "abc", 1000000), "abc ... (1000000 bytes in all)");
}

}  // namespace
}  // namespace orvana
