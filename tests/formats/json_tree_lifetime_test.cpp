// Parsed texts live in the answer's arena; these check that what a caller
// keeps of a tree stays valid after the rest of it is gone.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "formats/json.h"

namespace orvana {
namespace {

// Set beside "abc", which fits the inline length of a short text, this gives the tests a text that
// does not, so both kinds are checked for outliving their tree.
const std::string kLong = "a text well beyond the inline length of a short one";

std::string Answer() {
  // kLong sits at three depths: as the top member "long", as inner's "note", and as the first
  // element of inner's "list", so list item 1 is kLong.
  return R"({"short":"abc","long":")" + kLong + R"(","inner":{"note":")" + kLong + R"(","list":[")" + kLong +
         R"(",1.5,null]}})";
}

TEST(JsonTreeLifetime, ValuesCopiedOutOfATreeOutliveIt) {
  JsonValue shortText;
  JsonValue longText;
  {
    JsonValue root = ParseJson(Answer());
    shortText = *root.AsDictionary()->Find("short");
    longText = *root.AsDictionary()->Find("long");
    const JsonValue viaPath = GetDictItem(root, {"inner", "note"});
    // The value taken through a path replaces the one found directly, so assignment from
    // GetDictItem's result is checked as well; both equal kLong, so the check below holds for
    // either.
    longText = viaPath;
  }
  EXPECT_EQ(shortText.AsText(), "abc");
  EXPECT_EQ(longText.AsText(), kLong);
}

TEST(JsonTreeLifetime, ASubtreeKeptAfterTheRootKeepsItsTexts) {
  DictionaryPtr inner;
  CollectionPtr list;
  {
    JsonValue root = ParseJson(Answer());
    inner = root.AsDictionary()->Find("inner")->AsDictionary();
    // The list is reached through inner, not root, and both pointers are still read after root's
    // scope ends.
    list = inner->Find("list")->AsCollection();
  }
  EXPECT_EQ(inner->Find("note")->AsText(), kLong);
  EXPECT_EQ(list->Item(1).AsText(), kLong);
  // Writing the kept list back shows that the number and null survived with the text.
  EXPECT_EQ(ConvertToJson(JsonValue(list)), "[\"" + kLong + "\",1.5,null]");
}

TEST(JsonTreeLifetime, AContainerMovedOutOfItsTreeKeepsItsEntries) {
  Dictionary moved;
  Collection items;
  {
    JsonValue root = ParseJson(Answer());
    // Both containers are moved out by value, so after the scope only moved and items hold the
    // entries.
    moved = std::move(*root.AsDictionary()->Find("inner")->AsDictionary());
    items = std::move(*moved.Find("list")->AsCollection());
  }
  EXPECT_EQ(moved.Find("note")->AsText(), kLong);
  EXPECT_EQ(items.Item(1).AsText(), kLong);
  // Set on a moved dictionary whose tree is gone must still be able to add an entry.
  moved.Set("late", "entry");
  EXPECT_EQ(moved.Item("late").AsText(), "entry");
}

TEST(JsonTreeLifetime, ALargeDictionaryFindsEveryKeyAfterGrowing) {
  std::string text = "{";
  for (int k = 0; k < 300; ++k) {
    // Odd k get the long prefix and even k get "k", giving 300 keys.
    text += (k ? ",\"" : "\"") + std::string(k % 2 ? "a_long_key_number_" : "k") + std::to_string(k);
    text += "\":" + std::to_string(k);
  }
  text += "}";
  JsonValue root = ParseJson(text);
  ASSERT_TRUE(ParserErrors().empty()) << ParserErrors();
  Dictionary& d = *root.AsDictionary();
  // Adding "k300" to "k399" grows the parsed dictionary by a hundred entries.
  for (int k = 300; k < 400; ++k) d.Set("k" + std::to_string(k), JsonValue(Decimal::FromInt(k)));
  for (int k = 0; k < 400; ++k) {
    // This rebuilds each key as it was made: the long prefix only for odd k below 300, "k" for
    // every other key.
    const std::string key = std::string(k % 2 && k < 300 ? "a_long_key_number_" : "k") + std::to_string(k);
    ASSERT_NE(d.Find(key), nullptr) << key;
    EXPECT_EQ(d.Find(key)->AsNumber().ToInt32(), k);
  }
  // Key 1 was written as "a_long_key_number_1", so "k1" was never added.
  EXPECT_EQ(d.Find("k1"), nullptr);
}

}  // namespace
}  // namespace orvana
