/*
 * Unit tests of Dictionary, Collection and JsonValue, and of GetDictItem's rules for walking a key
 * path through a parsed tree. A Dictionary keeps insertion order and case-sensitive keys, rejects
 * a present key on Add, and inserts an empty value when Item reads an absent key. Collection
 * positions count from one, and a copied JsonValue shares its container. GetDictItem gives an
 * empty text wherever the path fails, and it adds the absent keys it asks for to the tree.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/json.h"
#include "formats/json_value.h"

namespace orvana {
namespace {

TEST(Dictionary, KeepsInsertionOrderAndCaseSensitiveKeys) {
  Dictionary d;
  d.Add("b", true);
  d.Add("a", false);
  // "B" differs from "b" only by case, so it becomes a third entry and is not taken as a
  // duplicate.
  d.Add("B", "x");
  ASSERT_EQ(d.Count(), 3u);
  EXPECT_EQ(d.Entries()[0].first, "b");
  EXPECT_EQ(d.Entries()[1].first, "a");
  EXPECT_EQ(d.Entries()[2].first, "B");
  EXPECT_TRUE(d.Find("b")->AsBool());
  EXPECT_EQ(d.Find("B")->AsText(), "x");
}

TEST(Dictionary, AddOfAPresentKeyFailsAndKeepsTheEntry) {
  Dictionary d;
  d.Add("a", "first");
  EXPECT_THROW(d.Add("a", "second"), DuplicateKeyError);
  std::string key = "a";
  JsonValue value("third");
  // On a present key TryAdd returns false and does not consume its moved arguments, so key and
  // value still hold their contents afterwards.
  EXPECT_FALSE(d.TryAdd(std::move(key), std::move(value)));
  EXPECT_EQ(key, "a");
  EXPECT_EQ(value.AsText(), "third");
  EXPECT_EQ(d.Find("a")->AsText(), "first");
  EXPECT_EQ(d.Count(), 1u);
}

TEST(Dictionary, ReadingAnAbsentKeyInsertsTheEmptyValue) {
  Dictionary d;
  EXPECT_EQ(d.Find("x"), nullptr);
  // Unlike Find, Item inserts the empty value under the absent key, which is why Count becomes 1.
  EXPECT_TRUE(d.Item("x").IsEmpty());
  EXPECT_EQ(d.Count(), 1u);
  EXPECT_TRUE(d.Exists("x"));
  d.Set("x", "now");
  // Set replaces the value of "x" and adds "y", leaving two entries.
  d.Set("y", "new");
  EXPECT_EQ(d.Item("x").AsText(), "now");
  EXPECT_EQ(d.Count(), 2u);
}

TEST(Dictionary, LargeDictionariesFindEveryKey) {
  Dictionary d;
  for (int k = 0; k < 500; ++k) {
    d.Add("key" + std::to_string(k), Decimal::FromInt(k));
    if (k % 7 == 0) {
      // Every seventh step looks up an earlier key while the dictionary grows; for example, k = 14
      // checks "key7".
      EXPECT_TRUE(d.Exists("key" + std::to_string(k / 2)));
    }
  }
  for (int k = 0; k < 500; ++k) EXPECT_EQ(d.Find("key" + std::to_string(k))->AsNumber().ToInt32(), k);
  // Lookup is case sensitive, so "KEY1" misses although "key1" exists.
  EXPECT_EQ(d.Find("KEY1"), nullptr);
  EXPECT_THROW(d.Add("key250", true), DuplicateKeyError);
  // Reading an absent key with Item appends it after all 500 entries.
  d.Item("late");
  EXPECT_TRUE(d.Exists("late"));
  EXPECT_EQ(d.Entries().back().first, "late");
}

TEST(Dictionary, CopiesFindTheirOwnKeys) {
  Dictionary d;
  for (int k = 0; k < 40; ++k) d.Add("k" + std::to_string(k), Decimal::FromInt(k));
  // The copy must find keys in its own storage: "extra" added to it stays out of d until d is
  // assigned from it.
  Dictionary copy = d;
  copy.Add("extra", true);
  EXPECT_EQ(copy.Find("k39")->AsNumber().ToInt32(), 39);
  EXPECT_TRUE(copy.Exists("extra"));
  EXPECT_FALSE(d.Exists("extra"));
  d = copy;
  EXPECT_TRUE(d.Exists("extra"));
}

TEST(Collection, PositionsCountFromOne) {
  Collection c;
  c.Add("a");
  c.Add("b");
  EXPECT_EQ(c.Item(1).AsText(), "a");
  EXPECT_EQ(c.Item(2).AsText(), "b");
  // Position 0 and position Count() + 1 both throw std::out_of_range.
  EXPECT_THROW(c.Item(0), std::out_of_range);
  EXPECT_THROW(c.Item(3), std::out_of_range);
}

TEST(JsonValue, ContainersAreShared) {
  CollectionPtr list = Collection::Create();
  JsonValue a(list);
  JsonValue b = a;
  EXPECT_EQ(a.AsCollection().get(), b.AsCollection().get());
}

TEST(JsonValue, TextForms) {
  // An empty value gives "", while Null and containers give no text (nullopt); ToText on a
  // collection gives "".
  EXPECT_EQ(JsonValue().TextForm(), "");
  EXPECT_EQ(JsonValue(true).TextForm(), "True");
  EXPECT_EQ(JsonValue(false).TextForm(), "False");
  // The text form drops trailing zeros: "-12.50" becomes "-12.5".
  EXPECT_EQ(JsonValue(Decimal::Parse("-12.50")).TextForm(), "-12.5");
  EXPECT_EQ(JsonValue("t\xC3\xA4xt").TextForm(), "t\xC3\xA4xt");
  EXPECT_EQ(JsonValue::Null().TextForm(), std::nullopt);
  EXPECT_EQ(JsonValue(Dictionary::Create()).TextForm(), std::nullopt);
  EXPECT_EQ(JsonValue(Collection::Create()).ToText(), "");
}

// GetDictItem walks key paths; every answer reader relies on its rules.
class DictItem : public ::testing::Test {
 protected:
  // "device" is a text, "recording" a dictionary holding a number, a null and an empty text,
  // "list" a collection, and "serial" a top-level text that the walk tests below read.
  JsonValue tree = ParseJson(
      R"({"device":"text","recording":{"torso_id":4711,"notes":null,"empty":""},)"
      R"("list":[1,2],"serial":"top"})");
};

TEST_F(DictItem, FindsNestedValues) {
  EXPECT_EQ(GetDictItem(tree, {"recording", "torso_id"}).AsNumber(), Decimal::FromInt(4711));
  EXPECT_TRUE(GetDictItem(tree, {"recording", "notes"}).IsNull());
  EXPECT_TRUE(GetDictItem(tree, "recording").IsDictionary());
  EXPECT_TRUE(GetDictItem(tree, "list").IsCollection());
}

TEST_F(DictItem, AbsentGivesEmptyText) {
  const JsonValue missing = GetDictItem(tree, {"recording", "absent"});
  // A missing key yields a text value, not a null or an empty value.
  ASSERT_TRUE(missing.IsText());
  EXPECT_EQ(missing.AsText(), "");
  EXPECT_TRUE(GetDictItem(tree, {"nothing", "torso_id"}).IsText());
  EXPECT_TRUE(GetDictItem(tree, std::vector<std::string>{}).IsText());
}

TEST_F(DictItem, AValueThatIsNoContainerKeepsTheCurrentContainer) {
  // "device" is no container, so the walk stays in the top dictionary and reads "serial" there,
  // giving "top"; other has no "serial", so the result is "".
  EXPECT_EQ(GetDictItem(tree, {"device", "serial"}).AsText(), "top");
  const JsonValue other = ParseJson(R"({"device":"text"})");
  EXPECT_EQ(GetDictItem(other, {"device", "serial"}).AsText(), "");
}

TEST_F(DictItem, CollectionsAndPlainValuesCannotBeReadByName) {
  // A collection cannot be read by name, so the step "0" keeps the collection as the result.
  EXPECT_TRUE(GetDictItem(tree, {"list", "0"}).IsCollection());
  const JsonValue text("plain");
  EXPECT_EQ(GetDictItem(text, "a").AsText(), "");
  EXPECT_EQ(GetDictItem(JsonValue(), "a").AsText(), "");
  // A JsonValue holding a null DictionaryPtr acts like a value with no container.
  EXPECT_EQ(GetDictItem(JsonValue(DictionaryPtr()), "a").AsText(), "");
}

TEST_F(DictItem, AbsentKeysItAskedForAreAddedToTheTree) {
  GetDictItem(tree, {"recording", "absent"});
  EXPECT_TRUE(GetDictItem(tree, "recording").AsDictionary()->Exists("absent"));
  // What was added is the empty value, even though the read returned an empty text.
  EXPECT_TRUE(tree.AsDictionary()->Find("recording")->AsDictionary()->Find("absent")->IsEmpty());
}

}  // namespace
}  // namespace orvana
