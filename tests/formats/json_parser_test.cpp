/*
 * These table-driven tests cover ParseJson's lenient reading. Each case gives an input, the tree
 * written back by ConvertToJson, and the exact ParserErrors text, which is reset on every call.
 * Messages are CRLF-ended lines, and many quote an excerpt of up to 20 characters. The parser
 * accepts single quotes, unquoted keys, comments, parentheses and missing commas, and it recovers
 * from bad values by dropping them or ending the container. Top-level text that is not a container
 * gives an empty result and "Invalid JSON" without a line end.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/json.h"

namespace orvana {
namespace {

struct ParseCase {
  const char* name;
  std::string input;
  std::string json;    // ConvertToJson of the result
  std::string errors;  // ParserErrors afterwards
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, YieldsTreeAndMessages) {
  const ParseCase& c = GetParam();
  const JsonValue root = ParseJson(c.input);
  EXPECT_EQ(ConvertToJson(root), c.json);
  EXPECT_EQ(ParserErrors(), c.errors);
}

const std::string kCrLf = "\r\n";

// A trailing comma in an array makes "]" read as a number. In an object it turns "}" into a key
// with an empty value. After a duplicate key the first value stays, the inner object ends, and "y"
// lands in the outer object. Excerpts are either the last 20 characters of the text or the 20
// characters starting at the bad value.
INSTANTIATE_TEST_SUITE_P(
    Structure, ParseTable,
    ::testing::Values(
        ParseCase{"EmptyObject", "{}", "{}", ""},
        ParseCase{"EmptyArray", "[]", "[]", ""},
        ParseCase{"EmptyText", "", "", "Invalid JSON"},
        ParseCase{"Blanks", " \t\r\n ", "", "Invalid JSON"},
        ParseCase{"Scalar", "12", "", "Invalid JSON"},
        ParseCase{"MissingCommaObject", R"({"a":1 "b":2})", R"({"a":1,"b":2})", ""},
        ParseCase{"MissingCommaArray", "[1 2]", "[1,2]", ""},
        ParseCase{"LeadingComma", "[,1]", "[1]", ""},
        ParseCase{"TrailingCommaArray", "[1,]", "[1]", "Invalid number: ]" + kCrLf},
        ParseCase{"DoubleComma", "[1,,2]", "[1]", "Invalid number: ,2]" + kCrLf},
        ParseCase{"TrailingCommaObject", R"({"a":1,})", R"({"a":1,"}":})",
                  "Missing '}': {\"a\":1,}" + kCrLf},
        ParseCase{"TrailingText", R"({"a":1} garbage)", R"({"a":1})", ""},
        ParseCase{"Nested", R"({"a":[1,{"b":null}],"c":{}})", R"({"a":[1,{"b":null}],"c":{}})", ""},
        ParseCase{"RecoveryAfterDuplicate", R"({"a":{"x":1,"x":2,"y":3},"b":4})",
                  R"({"a":{"x":1},"y":3})", "Duplicate key: x" + kCrLf},
        ParseCase{"Duplicate", R"({"a":1,"a":2})", R"({"a":1})", "Duplicate key: a" + kCrLf},
        ParseCase{"ObjectEndsInsideNumber", R"({"a":12)", R"({"a":})",
                  "Missing '}': {\"a\":12" + kCrLf},
        ParseCase{"LastTwentyCharacters", R"({"abcdefghijklmnopqrstuvwxyz":1)",
                  R"({"abcdefghijklmnopqrstuvwxyz":})",
                  "Missing '}': jklmnopqrstuvwxyz\":1" + kCrLf},
        ParseCase{"ObjectValueError", R"({"a":1-2,"b":3})", R"({})", "Invalid number: a" + kCrLf},
        ParseCase{"ArrayValueErrorExcerpt", "[1,x234567890123456789012345]", "[1]",
                  "Invalid number: x2345678901234567890" + kCrLf}));

// Blanks inside keys are dropped. Positions count from 1 in UTF-16 units. In PositionCountsUtf16
// the two-byte sequence counts as one unit and the four-byte sequence as two, which puts the 1 at
// position 8. In ColonMissing that position is 6, the character found where the colon should be.
INSTANTIATE_TEST_SUITE_P(
    Keys, ParseTable,
    ::testing::Values(
        ParseCase{"SingleQuotes", R"({'a':'x\'y'})", R"({"a":"x'y"})", ""},
        ParseCase{"BlanksDropped", R"({"first name":1})", R"({"firstname":1})", ""},
        ParseCase{"Unquoted", "{a:1}", R"({"a":1})", ""},
        ParseCase{"ColonMissing", R"({"a" 1})", R"({"a":1})",
                  "Invalid Key at position 6 : a" + kCrLf},
        ParseCase{"BlankBeforeColon", R"({"a" : 1})", R"({"a":1})", ""},
        ParseCase{"ColonInsideQuotes", R"({"a:b":1})", R"({"a:b":1})", ""},
        ParseCase{"PositionCountsUtf16", "{\"\xC3\xA9\xF0\x9F\x98\x80\" 1}",
                  "{\"\xC3\xA9\xF0\x9F\x98\x80\":1}",
                  "Invalid Key at position 8 : \xC3\xA9\xF0\x9F\x98\x80" + kCrLf}));

// Inside an object a bad boolean stores false, and the text after it is read as a key. Inside an
// array any bad literal ends the array. A number out of range is dropped.
INSTANTIATE_TEST_SUITE_P(
    Literals, ParseTable,
    ::testing::Values(
        ParseCase{"Literals", "[true, false, null]", "[true,false,null]", ""},
        ParseCase{"InvalidBooleanInObject", R"({"b":tru})", R"({"b":false,"tru}":})",
                  "Invalid Boolean at position 6 : tru}" + kCrLf + "Missing '}': {\"b\":tru}" + kCrLf},
        ParseCase{"InvalidNullInObject", R"({"b":nul,"c":1})", R"({"b":,"nul,c":1})",
                  "Invalid null value at position 6 : nul,\"c\":1}" + kCrLf},
        ParseCase{"InvalidBooleanEndsArray", "[1,tru,2]", "[1]",
                  "Invalid Boolean at position 4 : tru,2]" + kCrLf},
        ParseCase{"InvalidNullEndsArray", "[nul]", "[]", "Invalid null value at position 2 : nul]" + kCrLf},
        ParseCase{"InvalidLiteralInNestedArray", R"({"a":[1,fals],"b":2})", R"({"a":[1],"fals],b":2})",
                  "Invalid Boolean at position 9 : fals],\"b\":2}" + kCrLf},
        ParseCase{"NumberForms", "[12, -0.5, +3, 1.5e2, 1E-2, 1.50]", "[12,-0.5,3,150,0.01,1.5]", ""},
        ParseCase{"NumberOutOfRange", "[1e29]", "[]", "Number out of range: ]" + kCrLf}));

// Comments, surrounding parentheses and a stray star are skipped as filler.
INSTANTIATE_TEST_SUITE_P(
    Filler, ParseTable,
    ::testing::Values(
        ParseCase{"Comments", "/* c */ {\"a\" : 1} // tail", R"({"a":1})", ""},
        ParseCase{"Parentheses", R"(({"a":1}))", R"({"a":1})", ""},
        ParseCase{"LineComment", "{\"a\"://x\n1}", R"({"a":1})", ""},
        ParseCase{"BlockCommentWithBrace", R"({/* } */"a":1})", R"({"a":1})", ""},
        ParseCase{"StrayStar", "[*1]", "[1]", ""}));

INSTANTIATE_TEST_SUITE_P(
    Strings, ParseTable,
    ::testing::Values(
        ParseCase{"Escapes", R"(["\"\\\/\b\f\n\r\t"])", R"(["\"\\\/\b\f\n\r\t"])", ""},
        ParseCase{"UnicodeEscape", R"({"k":"\u00e9"})", R"({"k":"\u00E9"})", ""},
        ParseCase{"ShortUnicodeEscape", R"(["\u00zz!"])", R"(["\u0000!"])", ""},
        ParseCase{"UnknownEscape", R"(["\q"])", R"(["q"])", ""},
        ParseCase{"EscapedClosingQuoteOfOtherKind", R"(['a\"b'])", R"(["a\"b"])", ""},
        ParseCase{"Unterminated", R"(["abc)", R"(["abc"])", "Missing ']': [\"abc" + kCrLf},
        ParseCase{"LoneSurrogate", R"(["\uD800"])", R"(["\uD800"])", ""},
        ParseCase{"SurrogatePair", R"(["\uD83D\uDE00"])", R"(["\uD83D\uDE00"])", ""},
        ParseCase{"RawFourByteCharacter", "[\"\xF0\x9F\x98\x80\"]", R"(["\uD83D\uDE00"])", ""},
        ParseCase{"EscapeSplitsPair", "[\"\\u123\xF0\x9F\x98\x80\"]", R"(["\u0123\uDE00"])", ""},
        ParseCase{"LastTwentySplitsPair", "[\"\xF0\x9F\x98\x80" + std::string(19, 'a'),
                  "[\"\\uD83D\\uDE00" + std::string(19, 'a') + "\"]",
                  "Missing ']': \xED\xB8\x80" + std::string(19, 'a') + kCrLf}));

// A lone surrogate is stored as its three-byte form, and a proper pair joins into four bytes. A
// pair in reversed order stays as two lone three-byte forms.
TEST(ParseJson, KeepsTheWtf8FormOfLoneSurrogates) {
  const JsonValue root = ParseJson(R"(["\uD800", "\uD83D\uDE00", "\uDE00\uD83D"])");
  const auto& items = root.AsCollection()->Items();
  EXPECT_EQ(items[0].AsText(), "\xED\xA0\x80");
  EXPECT_EQ(items[1].AsText(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(items[2].AsText(), "\xED\xB8\x80\xED\xA0\xBD");
}

TEST(ParseJson, ValuesKeepTheirKinds) {
  const JsonValue root = ParseJson(R"({"n": 12, "t": "x", "b": true, "z": null, "d": {}, "c": []})");
  const Dictionary& d = *root.AsDictionary();
  EXPECT_EQ(d.Find("n")->AsNumber(), Decimal::FromInt(12));
  EXPECT_TRUE(d.Find("t")->IsText());
  EXPECT_TRUE(d.Find("b")->AsBool());
  EXPECT_TRUE(d.Find("z")->IsNull());
  EXPECT_TRUE(d.Find("d")->IsDictionary());
  EXPECT_TRUE(d.Find("c")->IsCollection());
}

TEST(ParseJson, NumberAtTheEndOfTheTextIsEmpty) {
  const JsonValue root = ParseJson("[12");
  ASSERT_EQ(root.AsCollection()->Count(), 1u);
  // Items are counted from 1. A number cut off by the end of the text is kept as an empty value,
  // not a number.
  EXPECT_TRUE(root.AsCollection()->Item(1).IsEmpty());
  EXPECT_EQ(ParserErrors(), "Missing ']': [12\r\n");
}

// A message left by one call must not show up after the next call.
TEST(ParseJson, EachCallStartsWithoutMessages) {
  ParseJson("[1,]");
  ASSERT_FALSE(ParserErrors().empty());
  ParseJson("[1]");
  EXPECT_EQ(ParserErrors(), "");
}

// The 2000 keys plus a repeated k7 must give 2000 entries. The entries keep insertion order, so
// entry 1234 is k1234, and the duplicate is only reported.
TEST(ParseJson, ReadsManyKeysOfOneObject) {
  std::string text = "{";
  for (int k = 0; k < 2000; ++k) text += "\"k" + std::to_string(k) + "\":" + std::to_string(k) + ",";
  text += "\"k7\":0}";
  const JsonValue root = ParseJson(text);
  const Dictionary& d = *root.AsDictionary();
  EXPECT_EQ(d.Count(), 2000u);
  EXPECT_EQ(d.Find("k1999")->AsNumber().ToString(), "1999");
  EXPECT_EQ(d.Entries()[1234].first, "k1234");
  EXPECT_EQ(ParserErrors(), "Duplicate key: k7\r\n");
}

}  // namespace
}  // namespace orvana
