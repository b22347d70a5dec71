/*
 * Tests GetDbDictionary, which turns a recording from the service into a dictionary whose keys
 * always come in the order of kDbDictionaryKeys. It takes values from the recording, device,
 * release_data and form_content objects, and any member it cannot find becomes empty text.
 * GetDictItem walks a path of keys through parsed JSON. The fixture parses sample text and reads
 * the result by key.
 */
#include "sync/recording_mapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_fixture.h"
#include "formats/json.h"

namespace orvana {
namespace {

using ::testing::ElementsAreArray;
using Path = std::vector<std::string>;

// A recording as the service delivers it.
constexpr const char* kRecording = R"({
  "recording": {"torso_id": 1001, "program": "Vario TD", "outcome": "ok",
                "start": "2020-11-18 07:05:09", "end": "2020-11-18 08:10:00",
                "duration": 65.5, "base_id": "4711", "extra": "ignored"},
  "device": {"type": "Thermodesinfektor", "serial": "SN-42", "cycle": 1234, "name": "Thermo 1"},
  "release_data": {"process": "ok", "release": "yes", "user": "Schwester Anna",
                   "timestamp": "2020-11-18T08:15:00", "notes": null},
  "form_content": {"dialog_functions": [[{"lbl": "Temperatur", "val": 134}], [{"lbl": "Charge", "val": "A7"}]]}
})";

class MappingTest : public test::ExportFixture {
 protected:
  // A failed parse reports the parser's errors beside the failed expectation.
  JsonValue Parse(const std::string& json) {
    JsonValue v = ParseJson(json);
    EXPECT_TRUE(v.IsContainer()) << ParserErrors();
    return v;
  }
  static std::vector<std::string> Keys(const DictionaryPtr& dict) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : dict->Entries()) keys.push_back(key);
    return keys;
  }
  // Looking up an absent key returns one static default value, so the reference stays valid after
  // the call.
  static const JsonValue& At(const DictionaryPtr& dict, const std::string& key) {
    static const JsonValue kMissing;
    const JsonValue* v = dict->Find(key);
    return v ? *v : kMissing;
  }
  static bool IsEmptyText(const JsonValue& v) { return v.IsText() && v.AsText().empty(); }
};

// Member names are renamed (torso_id to torsoid, base_id to baseid, dialog_functions to
// userfields). Members with no key, such as "extra", are dropped. Numbers and null keep their JSON
// type rather than becoming text.
TEST_F(MappingTest, CompleteRecordingKeepsTheValuesAsParsedInKeyOrder) {
  const JsonValue recording = Parse(kRecording);
  const DictionaryPtr dict = GetDbDictionary(app, recording);
  EXPECT_THAT(Keys(dict), ElementsAreArray(kDbDictionaryKeys));
  EXPECT_EQ(ConvertToJson(JsonValue(dict)),
            R"({"torsoid":1001,"type":"Thermodesinfektor","serial":"SN-42","cycle":1234,"name":"Thermo 1",)"
            R"("program":"Vario TD","outcome":"ok","start":"2020-11-18 07:05:09","end":"2020-11-18 08:10:00",)"
            R"("duration":65.5,"baseid":"4711","process":"ok","release":"yes","user":"Schwester Anna",)"
            R"("timestamp":"2020-11-18T08:15:00","notes":null,"userfields":[[{"lbl":"Temperatur","val":134}],)"
            R"([{"lbl":"Charge","val":"A7"}]]})");
  EXPECT_TRUE(At(dict, "torsoid").IsNumber());
  EXPECT_TRUE(At(dict, "notes").IsNull());
  // The very collection of the answer, not a copy.
  const JsonValue original = GetDictItem(recording, Path{"form_content", "dialog_functions"});
  ASSERT_TRUE(At(dict, "userfields").IsCollection());
  // Comparing the pointers shows that the dictionary shares the parsed collection rather than
  // holding a copy of it.
  EXPECT_EQ(At(dict, "userfields").AsCollection().get(), original.AsCollection().get());
  // A complete recording must map without writing anything to the log.
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(MappingTest, MissingMembersBecomeEmptyText) {
  const DictionaryPtr dict = GetDbDictionary(app, Parse(R"({"recording": {"torso_id": 7, "base_id": "4711"},
      "device": {"name": "Thermo 1"}})"));
  EXPECT_THAT(Keys(dict), ElementsAreArray(kDbDictionaryKeys));
  // The same rule covers notes, which would otherwise be null, and userfields, which would
  // otherwise be a collection: when they are missing, both become empty text.
  for (const char* key : {"type", "serial", "cycle", "program", "process", "release", "user", "timestamp", "notes",
                          "userfields"}) {
    EXPECT_TRUE(IsEmptyText(At(dict, key))) << key;
  }
  EXPECT_EQ(At(dict, "name").AsText(), "Thermo 1");
}

TEST_F(MappingTest, EmptyUserFieldArrayStaysAnEmptyCollection) {
  // An empty array is a value that is present, so it stays a collection and does not become empty
  // text.
  const DictionaryPtr dict = GetDbDictionary(app, Parse(R"({"form_content": {"dialog_functions": []}})"));
  ASSERT_TRUE(At(dict, "userfields").IsCollection());
  EXPECT_EQ(At(dict, "userfields").AsCollection()->Count(), 0u);
}

TEST_F(MappingTest, ValueInPlaceOfAMemberObjectLeavesTheLookUpAtTheTop) {
  // "device" is text, so "serial" is looked up in the recording itself.
  const DictionaryPtr quiet = GetDbDictionary(app, Parse(R"({"device": "Thermo"})"));
  EXPECT_TRUE(IsEmptyText(At(quiet, "serial")));
  // With a top-level "serial", the fallback finds it even though "device" holds no object.
  const DictionaryPtr topLevel = GetDbDictionary(app, Parse(R"({"device": "Thermo", "serial": "top"})"));
  EXPECT_EQ(At(topLevel, "serial").AsText(), "top");
}

TEST_F(MappingTest, SomethingOtherThanARecordingMapsToEmptyTexts) {
  // Each input that is not a dictionary still yields every key, each holding empty text.
  for (const JsonValue& notARecording : {JsonValue("text"), JsonValue::Null(), JsonValue(Collection::Create())}) {
    const DictionaryPtr dict = GetDbDictionary(app, notARecording);
    EXPECT_THAT(Keys(dict), ElementsAreArray(kDbDictionaryKeys));
    for (const auto& [key, value] : dict->Entries()) EXPECT_TRUE(IsEmptyText(value)) << key;
  }
  EXPECT_TRUE(LogMessages().empty());
}

TEST(GetDictItemTest, WalkRules) {
  const JsonValue tree = ParseJson(R"({"a": {"b": {"c": 1}, "n": null, "t": "x"}, "list": [1, 2]})");
  EXPECT_EQ(GetDictItem(tree, Path{"a", "b", "c"}).AsNumber(), Decimal::FromInt(1));
  EXPECT_TRUE(GetDictItem(tree, Path{"a", "b"}).IsDictionary());
  EXPECT_TRUE(GetDictItem(tree, Path{"a", "n"}).IsNull());
  EXPECT_TRUE(GetDictItem(tree, Path{"list"}).IsCollection());
  // A missing key gives a value whose text is empty.
  EXPECT_EQ(GetDictItem(tree, Path{"a", "missing"}).ToText(), "");
  // This call uses the form that takes a single key, and a key looked up in plain text also gives
  // empty text.
  EXPECT_EQ(GetDictItem(JsonValue("plain"), "key").ToText(), "");
  // What a missing key gives is not JSON null, which keeps it apart from an explicit null such as
  // "n".
  EXPECT_FALSE(GetDictItem(JsonValue("plain"), "key").IsNull());
}

}  // namespace
}  // namespace orvana
