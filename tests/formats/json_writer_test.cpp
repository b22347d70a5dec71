/*
 * Tests of ConvertToJson and EncodeJsonText, mostly through two parameter tables of inputs and
 * expected texts. Dict and List build trees in the order given, and each case's PrintTo makes
 * gtest name the case instead of printing its value. The writer output is compact: an empty value
 * is written as nothing, and keys are only repaired into valid UTF-8, not escaped. EncodeJsonText
 * escapes control characters, the slash and every non-ASCII character as UTF-16 escapes. The last
 * tests cover the locale, a parse-and-write round trip, and entries added by absent-key reads.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "formats/json.h"

namespace orvana {
namespace {

DictionaryPtr Dict(std::initializer_list<std::pair<const char*, JsonValue>> entries) {
  DictionaryPtr d = Dictionary::Create();
  // Add is called in initializer order, which the OrderKept case relies on for its written order.
  for (const auto& [key, value] : entries) d->Add(key, value);
  return d;
}

CollectionPtr List(std::initializer_list<JsonValue> items) {
  CollectionPtr c = Collection::Create();
  for (const JsonValue& v : items) c->Add(v);
  return c;
}

struct WriteCase {
  const char* name;
  JsonValue value;
  std::string json;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTable, WritesCompactText) { EXPECT_EQ(ConvertToJson(GetParam().value), GetParam().json); }

INSTANTIATE_TEST_SUITE_P(
    Kinds, WriteTable,
    ::testing::Values(
        WriteCase{"EmptyDictionary", Dictionary::Create(), "{}"},
        WriteCase{"EmptyCollection", Collection::Create(), "[]"},
        WriteCase{"EmptyValue", JsonValue(), ""},
        WriteCase{"Null", JsonValue::Null(), "null"},
        WriteCase{"Booleans", List({true, false}), "[true,false]"},
        WriteCase{"NumberAndSlash", Dict({{"a", Decimal::FromInt(1)}, {"b", "x/y"}}), R"({"a":1,"b":"x\/y"})"},
        WriteCase{"KeyNotEscaped", Dict({{"a\"b", Decimal::FromInt(1)}}), R"({"a"b":1})"},
        // Like a value: a stray byte becomes U+FFFD, a lone surrogate its
        // escape, so the stored text is always valid UTF-8.
        WriteCase{"KeyWithStrayByte", Dict({{"k\xFFy\xC3\xA4", "v\xFF"}}), "{\"k\\uFFFDy\xC3\xA4\":\"v\\uFFFD\"}"},
        WriteCase{"KeyWithLoneSurrogate", Dict({{"s\xED\xA0\x80", Decimal::FromInt(1)}}), "{\"s\\uD800\":1}"},
        WriteCase{"EmptyMember", Dict({{"a", JsonValue()}, {"b", true}}), R"({"a":,"b":true})"},
        WriteCase{"EmptyElement", List({JsonValue(), JsonValue()}), "[,]"},
        WriteCase{"Decimals", List({Decimal::Parse("12.5"), Decimal::Parse("-0.001"), Decimal::Parse("1e3")}),
                  "[12.5,-0.001,1000]"},
        WriteCase{"Nested", Dict({{"l", List({Dict({{"x", JsonValue::Null()}}), List({})})}}),
                  R"({"l":[{"x":null},[]]})"},
        WriteCase{"OrderKept", Dict({{"z", "1"}, {"a", "2"}, {"m", "3"}}), R"({"z":"1","a":"2","m":"3"})"},
        WriteCase{"NoDictionaryBehindTheValue", JsonValue(DictionaryPtr()), ""},
        WriteCase{"NoCollectionBehindTheValue", List({JsonValue(CollectionPtr()), true}), "[,true]"}));

struct EncodeCase {
  const char* name;
  std::string text;
  std::string encoded;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTable, EscapesEachCodeUnit) { EXPECT_EQ(EncodeJsonText(GetParam().text), GetParam().encoded); }

INSTANTIATE_TEST_SUITE_P(
    Units, EncodeTable,
    ::testing::Values(
        EncodeCase{"Plain", "abc XYZ 019 ~!", "abc XYZ 019 ~!"},
        EncodeCase{"EightShortEscapes", "\"\\/\b\f\n\r\t", R"(\"\\\/\b\f\n\r\t)"},
        EncodeCase{"CrLf", "a\r\nb", R"(a\r\nb)"},
        EncodeCase{"OtherControls", std::string("\x00\x01\x1f\x7f", 4), R"(\u0000\u0001\u001F\u007F)"},
        EncodeCase{"Umlaut", "\xC3\xA4", R"(\u00E4)"},
        EncodeCase{"Euro", "\xE2\x82\xAC", R"(\u20AC)"},
        EncodeCase{"PairAsTwoEscapes", "\xF0\x9F\x98\x80", R"(\uD83D\uDE00)"},
        EncodeCase{"LoneSurrogate", "\xED\xA0\x80", R"(\uD800)"},
        EncodeCase{"StrayByte", "a\xFF" "b", R"(a\uFFFDb)"},
        EncodeCase{"Apostrophe", "it's", "it's"}));

TEST(ConvertToJson, DecimalPointIgnoresTheLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // setlocale may return null, and "C" is the fallback so the locale can still be restored.
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE")) {
    // German locales use a comma as the decimal separator, so "12,5" would appear if the writer
    // followed the locale.
    GTEST_SKIP() << "no German locale installed";
  }
  const JsonValue tree = ParseJson("[12.5]");
  const std::string text = ConvertToJson(tree);
  // The locale is restored before the check, so a failure does not leave it set for later tests.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text, "[12.5]");
}

TEST(ConvertToJson, ParsedAnswerRoundTrips) {
  const std::string text =
      R"({"result":{"state":1,"msg":"OK","data":[{"recording":{"torso_id":4711,"notes":null,)"
      R"("base_id":"A-1\/2"},"form_content":{"dialog_functions":[[{"lbl":"Temperatur","val":134.5}]]}}]}})";
  const JsonValue tree = ParseJson(text);
  EXPECT_EQ(ParserErrors(), "");
  // Writing the parsed tree gives the input back byte for byte, including "\/" and the member
  // order.
  EXPECT_EQ(ConvertToJson(tree), text);
}

TEST(ConvertToJson, WritesEntriesThatAbsentKeyReadsAdded) {
  const JsonValue tree = ParseJson(R"({"a":1})");
  GetDictItem(tree, "missing");
  // The read added "missing" with the empty value, which is written as nothing after the colon.
  EXPECT_EQ(ConvertToJson(tree), R"({"a":1,"missing":})");
}

}  // namespace
}  // namespace orvana
