// The objects of a large answer wait as their text until they are read.
// A reader must not be able to tell: same tree, same messages, and what it
// keeps of an object stays valid after the object's tree is let go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/json.h"

namespace orvana {
namespace {

const std::string kLong(140, 'x');

// An element long enough to wait, with nested objects and lists of its own.
std::string Element(int id, const std::string& extra = "") {
  return R"({"recording":{"torso_id":)" + std::to_string(id) + R"(,"note":")" + kLong + R"("},)" + extra +
         R"("form_content":{"dialog_functions":[[{"lbl":"Temperatur","val":134.5}],[]]}})";
}

JsonValue Waiting(const std::string& text) { return ParseJsonKeepingText(std::make_shared<const std::string>(text)); }

struct Case {
  const char* name;
  std::string text;
};

TEST(JsonWaiting, GivesTheTreeAndTheMessagesOfAnOrdinaryParse) {
  const std::vector<Case> cases = {
      {"answer", R"({"result":{"state":1,"msg":"OK","data":[)" + Element(1) + "," + Element(2) + "]}}"},
      {"root list with padding", "[" + Element(1) + R"(,5,null,"text",[],{},{"a":1},)" + Element(2) + "]"},
      {"filler and comments", "[ /* c */ " + Element(1) + " ,\r\n // line\r\n" + Element(2) + " ]"},
      {"bad literal in one", "[" + Element(1) + "," + Element(2, R"("flag":tru,)") + "," + Element(3) + "]"},
      {"duplicate key in one", "[" + Element(1, R"("device":{},"device":{},)") + "," + Element(2) + "]"},
      {"bad number in one", "[" + Element(1, R"("n":1.2.3,)") + "," + Element(2) + "]"},
      {"last one cut", "[" + Element(1) + "," + Element(2).substr(0, 60)},
      {"too deep inside one", "[" + Element(1, R"("deep":)" + std::string(600, '[') + std::string(600, ']') + ",") +
                                  "," + Element(2) + "]"},
      {"objects in nested lists", R"({"a":[[)" + Element(1) + "]," + Element(2) + "]}"},
      {"apostrophes and escapes", "[" + Element(1, R"('q':'it''s',"u":"\u00e4\ud800\n",)") + "]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JsonValue eager = ParseJson(c.text);
    const std::string eagerErrors = ParserErrors();
    const JsonValue waiting = Waiting(c.text);
    EXPECT_EQ(ParserErrors(), eagerErrors);
    EXPECT_EQ(ConvertToJson(waiting), ConvertToJson(eager));
  }
}

TEST(JsonWaiting, AnElementIsParsedWhenReadAndAgainAfterItIsLetGo) {
  const JsonValue root = Waiting("[" + Element(7) + "]");
  ASSERT_TRUE(root.IsCollection());
  const DictionaryPtr element = root.AsCollection()->Item(1).AsDictionary();
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->Count(), 2u);
  EXPECT_EQ(GetDictItem(root.AsCollection()->Item(1), {"recording", "torso_id"}).ToText(), "7");

  // Reading through the container's rule adds what it asks for ("device",
  // then "serial" beside it); that goes with the parsed tree, as any change does.
  GetDictItem(root.AsCollection()->Item(1), {"device", "serial"});
  element->Set("pdffile", JsonValue("/tmp/7.pdf"));
  EXPECT_EQ(element->Count(), 5u);
  element->ReleaseParsed();
  EXPECT_EQ(element->Count(), 2u);
  EXPECT_EQ(element->Find("pdffile"), nullptr);
  EXPECT_EQ(GetDictItem(JsonValue(element), {"recording", "note"}).AsText(), kLong);
}

TEST(JsonWaiting, WhatIsKeptOfAnElementOutlivesItsTreeAndTheAnswer) {
  JsonValue note;
  CollectionPtr fields;
  Dictionary copied;
  Dictionary moved;
  {
    JsonValue root = Waiting(R"({"data":[)" + Element(3) + "," + Element(4) + "]}");
    const CollectionPtr data = root.AsDictionary()->Find("data")->AsCollection();
    const DictionaryPtr first = data->Item(1).AsDictionary();
    note = GetDictItem(JsonValue(first), {"recording", "note"});
    fields = GetDictItem(JsonValue(first), {"form_content", "dialog_functions"}).AsCollection();
    copied = *first;
    moved = std::move(*data->Item(2).AsDictionary());
    first->ReleaseParsed();
  }
  EXPECT_EQ(note.AsText(), kLong);
  EXPECT_EQ(ConvertToJson(JsonValue(fields)), R"([[{"lbl":"Temperatur","val":134.5}],[]])");
  EXPECT_EQ(GetDictItem(JsonValue(std::make_shared<Dictionary>(copied)), {"recording", "torso_id"}).ToText(), "3");
  EXPECT_EQ(GetDictItem(JsonValue(std::make_shared<Dictionary>(moved)), {"recording", "torso_id"}).ToText(), "4");
  moved.Set("late", "entry");
  EXPECT_EQ(moved.Item("late").AsText(), "entry");
}

}  // namespace
}  // namespace orvana
