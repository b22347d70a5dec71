// A hostile answer must not take the program down: deep nesting and endless
// invalid literals end in parser messages, not in a crash or a hang.
#include <gtest/gtest.h>

#include <string>

#include "formats/json.h"

namespace orvana {
namespace {

// The walk follows the first item of each non-empty collection. An empty container at the bottom
// counts as one more level, so "[[]]" gives 2, while a scalar leaf adds nothing.
std::size_t DepthOf(const JsonValue& v) {
  std::size_t depth = 0;
  JsonValue cur = v;
  while (cur.IsCollection() && cur.AsCollection()->Count() > 0) {
    ++depth;
    cur = cur.AsCollection()->Items().front();
  }
  return cur.IsContainer() ? depth + 1 : depth;
}

// The unclosed form tests the messages for missing closers.
std::string Nested(std::size_t depth, bool closed) {
  return std::string(depth, '[') + (closed ? std::string(depth, ']') : std::string());
}

TEST(Nesting, FiveHundredTwelveLevelsAreRead) {
  const JsonValue root = ParseJson(Nested(512, true));
  EXPECT_EQ(DepthOf(root), 512u);
  EXPECT_EQ(ParserErrors(), "");
}

// The 513th bracket is passed over, leaving 512 levels that write back as 512 pairs. The message
// quotes the 20 characters that follow, here 20 closers.
TEST(Nesting, TheLevelTooDeepIsPassedOverWithAMessage) {
  const JsonValue root = ParseJson(Nested(513, true));
  EXPECT_EQ(DepthOf(root), 512u);
  EXPECT_EQ(ConvertToJson(root), Nested(512, true));
  EXPECT_EQ(ParserErrors(), "Nesting deeper than 512 levels at position 513: " + std::string(20, ']') + "\r\n");
}

// The string value holds brackets, a brace and an escaped quote, so skipping the too-deep part
// must read strings correctly. Recovery still leaves key "a" in the outer object.
TEST(Nesting, OuterContainersGoOnAfterTheTooDeepPart) {
  std::string text = "{\"a\":";
  for (int k = 0; k < 600; ++k) text += "{\"b\":";
  text += "\"deep [ { \\\" }\"" + std::string(600, '}') + ",\"c\":1}";
  const JsonValue root = ParseJson(text);
  EXPECT_NE(ParserErrors().find("Nesting deeper than 512 levels at position "), std::string::npos);
  EXPECT_NE(ParserErrors().find(": b\r\n"), std::string::npos);
  ASSERT_TRUE(root.IsDictionary());
  EXPECT_TRUE(root.AsDictionary()->Exists("a"));
}

// rfind at 0 tests whether the message text starts with the nesting line.
TEST(Nesting, AMillionOpenBracketsEndWithoutACrash) {
  const JsonValue root = ParseJson(Nested(1000000, false));
  EXPECT_EQ(DepthOf(root), 512u);
  const std::string& errors = ParserErrors();
  // The nesting message quotes nothing after position 513 here.
  EXPECT_EQ(errors.rfind("Nesting deeper than 512 levels at position 513: \r\n", 0), 0u);
  std::size_t missing = 0;
  for (std::size_t at = errors.find("Missing ']': "); at != std::string::npos;
       at = errors.find("Missing ']': ", at + 1)) {
    ++missing;
  }
  EXPECT_EQ(missing, 511u) << "every level but the one that ended on the nesting";
}

// Unquoted keys repeated a million times must also stop at the depth limit and still yield a
// dictionary.
TEST(Nesting, AMillionObjectsDeepEndWithoutACrash) {
  std::string text;
  for (int k = 0; k < 1000000; ++k) text += "{a:";
  const JsonValue root = ParseJson(text);
  EXPECT_TRUE(root.IsDictionary());
  EXPECT_NE(ParserErrors().find("Nesting deeper than 512 levels"), std::string::npos);
}

// The bad literal ends every enclosing array, so the same message and position are logged once per
// level.
TEST(HostileInput, InvalidLiteralsInArraysEndTheArray) {
  const JsonValue root = ParseJson("[[[tru]]]");
  EXPECT_EQ(ConvertToJson(root), "[[[]]]");
  EXPECT_EQ(ParserErrors(),
            "Invalid Boolean at position 4 : tru]]]\r\n"
            "Invalid Boolean at position 4 : tru]]]\r\n"
            "Invalid Boolean at position 4 : tru]]]\r\n");
}

TEST(HostileInput, MessagesStopGrowingPastTheirCap) {
  // Each invalid literal quotes the whole rest of the text: without a cap the
  // messages of this 2 MB text would need hundreds of gigabytes.
  std::string text = "{";
  for (int k = 0; k < 200000; ++k) text += "k" + std::to_string(k) + ":tru,";
  text += "}";
  const JsonValue root = ParseJson(text);
  // The count is one more than the keys written, because a comma right before the closing brace
  // yields an extra entry, as in TrailingCommaObject.
  EXPECT_EQ(root.AsDictionary()->Count(), 200001u);
  const std::string& errors = ParserErrors();
  // The messages must stay under 8 MiB. Without the cap, each message quoting the rest of the text
  // would grow them far beyond that.
  EXPECT_LT(errors.size(), 8u << 20);
  EXPECT_EQ(errors.rfind("Invalid Boolean at position 5 : tru,k1:tru,", 0), 0u);
  const std::string tail = "Further parser messages left out\r\n";
  ASSERT_GE(errors.size(), tail.size());
  // Once the cap is reached, this fixed line closes the messages.
  EXPECT_EQ(errors.substr(errors.size() - tail.size()), tail);
}

}  // namespace
}  // namespace orvana
