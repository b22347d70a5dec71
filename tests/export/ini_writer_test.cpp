/*
 * Tests WriteIniFile, which writes a recording's dictionary as <baseid>.ini into the link folder,
 * and the German translation helpers used for its values. Each fixture test starts from the
 * documented example dictionary or a variant of it, writes it, and reads the bytes back, decoding
 * Windows-1252 to UTF-8 and splitting at CR LF. Checks cover exact bytes against a stored fixture
 * file, formatting of translated, dated and empty values, user-field section numbering, refused
 * and accepted base ids, encoding, and the log lines written on failure. A last test reads the
 * file the way a profile reader does, to show that line breaks in values cannot add sections or
 * keys.
 */
#include "export/ini_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "export/export_fixture.h"
#include "export/file_names.h"
#include "formats/codepage.h"
#include "support/hostile_names.h"

namespace orvana {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The environment variable lets the tests run from a build tree kept elsewhere. Without it, the
// fixtures are looked up next to this source file.
fs::path FixtureDir() {
  if (const char* src = std::getenv("ORVANA_SOURCE_DIR")) return fs::path(src) / "tests/export/fixtures";
  return fs::path(__FILE__).parent_path() / "fixtures";
}

// Only CR LF separates lines, so a lone CR or LF stays inside a line. For example, "a\r\nb\r\n"
// gives {"a", "b"} with pos ending at 6, the text's size. Any text after the last CR LF is dropped
// and fails the expectation.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  std::size_t end;
  while ((end = text.find("\r\n", pos)) != std::string::npos) {
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  EXPECT_EQ(pos, text.size()) << "the last line must end with CR LF too";
  return lines;
}

class IniWriterTest : public test::ExportFixture {
 protected:
  // The JSON is parsed anew on each call, so a test can change its copy freely.
  DictionaryPtr Example() { return DictFromJson(test::kExampleDbJson); }

  // Writes the dictionary and returns the file's lines as UTF-8.
  std::vector<std::string> WriteAndRead(const DictionaryPtr& dict) {
    const std::string path = WriteIniFile(app, dict);
    // Every dictionary passed here must keep base id 4711, or this check fails.
    EXPECT_EQ(path, (linkDir / "4711.ini").string());
    return SplitCrLf(Cp1252ToUtf8(ReadFile(path)));
  }

  // The value line of the section whose display name is `name`.
  std::string ValueOf(const DictionaryPtr& dict, const std::string& name) {
    const std::vector<std::string> lines = WriteAndRead(dict);
    // The bound i + 1 < size makes lines[i + 1] always valid. The first matching Name= line wins,
    // and the placeholder makes a missing section fail with a readable value.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i] == "Name=" + name) return lines[i + 1];
    }
    return "<no section " + name + ">";
  }
};

TEST_F(IniWriterTest, ExampleRecordingMatchesFixtureByteForByte) {
  // The written bytes depend on the PDF folder, so it is pinned to the value the fixture file
  // holds instead of the run's temporary folder.
  app.cfg.pdfFolder = "/srv/kuvo/Orvana/PDF";
  const std::string path = WriteIniFile(app, Example());
  EXPECT_EQ(path, (linkDir / "4711.ini").string());
  EXPECT_EQ(ReadFile(path), ReadFile(FixtureDir() / "4711.ini"));
  EXPECT_THAT(FileNames(linkDir), ElementsAre("4711.ini"));
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(IniWriterTest, SecondWriteReplacesTheFirstSilently) {
  DictionaryPtr dict = Example();
  ASSERT_FALSE(WriteIniFile(app, dict).empty());
  // With the first file read-only for its owner, the second write can succeed only by replacing
  // the file, not by opening it for writing.
  fs::permissions(linkDir / "4711.ini", fs::perms::owner_read, fs::perm_options::replace);
  dict->Set("notes", JsonValue("zweiter Stand"));
  EXPECT_EQ(ValueOf(dict, "Bemerkung"), "Value=zweiter Stand");
  EXPECT_THAT(FileNames(linkDir), ElementsAre("4711.ini"));
  EXPECT_TRUE(LogMessages().empty());
}

// Both helpers ignore case in the value and in the language code. An outcome treats "yes" like
// "ok", while yes/no treats "ok" as unknown; anything unmatched, including "", gives Unbekannt.
TEST(TranslateTest, OutcomeAndYesNoInGerman) {
  struct Case {
    const char* in;
    const char* outcome;
    const char* yesNo;
  };
  const Case cases[] = {
      {"ok", "In Ordnung", "Unbekannt"},         {"OK", "In Ordnung", "Unbekannt"},
      {"not_ok", "Nicht in Ordnung", "Unbekannt"}, {"NOT_OK", "Nicht in Ordnung", "Unbekannt"},
      {"yes", "In Ordnung", "Ja"},               {"Yes", "In Ordnung", "Ja"},
      {"no", "Nicht in Ordnung", "Nein"},        {"NO", "Nicht in Ordnung", "Nein"},
      {"maybe", "Unbekannt", "Unbekannt"},       {"", "Unbekannt", "Unbekannt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranslateOutcome(c.in, "DE"), c.outcome) << c.in;
    EXPECT_EQ(TranslateYesNo(c.in, "de"), c.yesNo) << c.in;
  }
  // Only German is translated; any other code, including an empty one, gives an empty result.
  EXPECT_EQ(TranslateOutcome("ok", "EN"), "");
  EXPECT_EQ(TranslateYesNo("yes", ""), "");
}

TEST_F(IniWriterTest, ValueLinesOfTranslatedDatedAndEmptyValues) {
  struct Case {
    const char* key;
    JsonValue value;
    const char* name;
    const char* line;
  };
  // A null translated value gives Unbekannt, and a null note gives an empty value. ISO dates with
  // a blank, a T, or fractions and Z become dd.mm.yyyy hh:mm:ss. German dates, unparseable text
  // and impossible dates such as month 13 stay as given. Decimals keep their text, and true is
  // written as True.
  const Case cases[] = {
      {"process", "NOT_OK", "Prozessbeurteilung", "Value=Nicht in Ordnung"},
      {"process", "maybe", "Prozessbeurteilung", "Value=Unbekannt"},
      {"process", JsonValue::Null(), "Prozessbeurteilung", "Value=Unbekannt"},
      {"release", "Yes", "Produktfreigabe", "Value=Ja"},
      {"release", JsonValue::Null(), "Produktfreigabe", "Value=Unbekannt"},
      {"notes", "", "Bemerkung", "Value="},
      {"notes", JsonValue::Null(), "Bemerkung", "Value="},
      {"start", "2020-11-18 07:05:09", "Beginn", "Value=18.11.2020 07:05:09"},
      {"start", "2020-11-18T07:05:09", "Beginn", "Value=18.11.2020 07:05:09"},
      {"start", "2020-11-18T07:05:09.250Z", "Beginn", "Value=18.11.2020 07:05:09"},
      {"end", "18.11.2020 08:10:00", "Ende", "Value=18.11.2020 08:10:00"},
      {"timestamp", "gestern abend", "Freigegeben am", "Value=gestern abend"},
      {"timestamp", "2020-13-45 07:05:09", "Freigegeben am", "Value=2020-13-45 07:05:09"},
      {"duration", Decimal::Parse("12.5"), "Dauer", "Value=12.5"},
      {"cycle", true, "Zykluszähler", "Value=True"},
  };
  for (const Case& c : cases) {
    DictionaryPtr dict = Example();
    // Set replaces only this key, so every other section keeps the example's value.
    dict->Set(c.key, c.value);
    EXPECT_EQ(ValueOf(dict, c.name), c.line) << c.key << " -> " << c.line;
  }
  EXPECT_TRUE(LogMessages().empty());
}

// Ten fields in two groups are numbered after the notes, which take section 1. Section numbers are
// "0000" followed by the number without padding, so field 9 lands in [UserField_000010] and field
// 10 in [UserField_000011].
TEST_F(IniWriterTest, UserFieldNumbersAreAppendedUnpadded) {
  DictionaryPtr dict = Example();
  CollectionPtr groups = Collection::Create();
  for (int g = 0; g < 2; ++g) {
    CollectionPtr group = Collection::Create();
    for (int f = 0; f < 5; ++f) {
      DictionaryPtr field = Dictionary::Create();
      field->Add("lbl", JsonValue("Feld " + std::to_string(g * 5 + f + 1)));
      field->Add("val", JsonValue(Decimal::FromInt(g * 5 + f + 1)));
      group->Add(JsonValue(field));
    }
    groups->Add(JsonValue(group));
  }
  dict->Set("userfields", JsonValue(groups));
  const std::vector<std::string> lines = WriteAndRead(dict);
  // There are 50 fixed lines, ending with the notes section, plus a header, Name and Value line
  // for each of the ten fields.
  ASSERT_EQ(lines.size(), 50u + 3u * 10u);
  std::vector<std::string> headers;
  for (std::size_t i = 47; i < lines.size(); i += 3) headers.push_back(lines[i]);
  EXPECT_THAT(headers, ElementsAre("[UserField_00001]", "[UserField_00002]", "[UserField_00003]",
                                   "[UserField_00004]", "[UserField_00005]", "[UserField_00006]",
                                   "[UserField_00007]", "[UserField_00008]", "[UserField_00009]",
                                   "[UserField_000010]", "[UserField_000011]"));
  // Feld 10 is last, so the groups are flattened in their given order.
  EXPECT_EQ(lines[lines.size() - 2], "Name=Feld 10");
  EXPECT_EQ(lines.back(), "Value=10");
}

TEST_F(IniWriterTest, RecordingWithoutUserFieldsEndsAfterTheNotes) {
  // An empty string, a default JsonValue and null all count as having no user fields.
  for (JsonValue none : {JsonValue(""), JsonValue(), JsonValue::Null()}) {
    DictionaryPtr dict = Example();
    dict->Set("userfields", none);
    const std::vector<std::string> lines = WriteAndRead(dict);
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines[47], "[UserField_00001]");
    EXPECT_EQ(lines[49], "Value=Beladung geprüft");
  }
  EXPECT_TRUE(LogMessages().empty());
}

// The dictionary holds only three keys, yet all 50 fixed lines are still written. The first group
// is an object, not a list, so it is logged and skipped, and the valid group still gets section 2.
TEST_F(IniWriterTest, MalformedUserFieldsAreReportedButTheFileIsComplete) {
  DictionaryPtr dict = DictFromJson(R"({"baseid": "4711", "notes": "n",
      "userfields": [{"lbl": "lost"}, [{"lbl": "Charge", "val": "A7"}]]})");
  const std::vector<std::string> lines = WriteAndRead(dict);
  // 53 lines are the 50 fixed ones plus one field's three lines; the skipped group takes no
  // section number.
  ASSERT_EQ(lines.size(), 53u);
  EXPECT_EQ(lines[50], "[UserField_00002]");
  EXPECT_EQ(lines[51], "Name=Charge");
  const std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Failure In WriteInfiFile: user field group is not a list");
  EXPECT_THAT(log[1], StartsWith("Corresponding data: {"));
  EXPECT_THAT(log[1], HasSubstr("\"baseid\":\"4711\""));
}

// ä becomes byte E4 and € becomes byte 80 in Windows-1252. The two Japanese characters have no
// code there, so each becomes '?'.
TEST_F(IniWriterTest, TextIsWrittenInWindows1252) {
  DictionaryPtr dict = Example();
  dict->Set("name", JsonValue("Gerät € 日本"));
  WriteIniFile(app, dict);
  const std::string bytes = ReadFile(linkDir / "4711.ini");
  EXPECT_THAT(bytes, HasSubstr("Name=Ger\xE4tename\r\nValue=Ger\xE4t \x80 ??\r\n"));
}

// The missing folder is not created. The result is empty, and the log holds the failure with the
// full target path, followed by the recording's data as compact JSON.
TEST_F(IniWriterTest, MissingLinkFolderWritesNothingAndReportsThePair) {
  app.cfg.linkFolder = (env.Root() / "gone").string();
  EXPECT_EQ(WriteIniFile(app, Example()), "");
  EXPECT_FALSE(fs::exists(env.Root() / "gone"));
  const std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Failure In WriteInfiFile: No such file or directory: " + (env.Root() / "gone" / "4711.ini").string());
  EXPECT_THAT(log[1], StartsWith("Corresponding data: {\"torsoid\":1001,"));
}

// Names that are empty, dot-only, contain separators, drive colons, control or Windows-forbidden
// characters, or are device names, even with an extension, are all refused. The shared hostile
// list is added too.
TEST_F(IniWriterTest, BaseIdsThatWouldLeaveTheFolderAreRefused) {
  const fs::path inner = env.MakeDir("links/inner");
  app.cfg.linkFolder = inner.string();
  std::vector<std::string> bad = {"", ".", "..", "../4711", "a/b", "a\\b", "a:b", "a\nb", "a*b", "a?b", "a\"b", "a<b",
                                  "a>b", "a|b", "con", "LPT1", "nul.txt"};
  bad.insert(bad.end(), test::HostileFileNames().begin(), test::HostileFileNames().end());
  for (const std::string& name : bad) {
    DictionaryPtr dict = Example();
    dict->Set("baseid", JsonValue(name));
    // The outcome starts as Written, so the expectation shows that the writer set NameRefused
    // itself.
    WriteOutcome outcome = WriteOutcome::Written;
    EXPECT_EQ(WriteIniFile(app, dict, &outcome), "") << name;
    EXPECT_EQ(outcome, WriteOutcome::NameRefused) << name;
  }
  EXPECT_TRUE(FileNames(inner).empty());
  // The parent folder holds only the inner folder, so names like "../4711" did not write one level
  // up either.
  EXPECT_THAT(FileNames(linkDir), ElementsAre("inner"));
  const std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 2u * bad.size());
  for (std::size_t i = 0; i < log.size(); i += 2) {
    EXPECT_EQ(log[i], "Failure In WriteInfiFile: base id is not a valid file name");
    EXPECT_THAT(log[i + 1], StartsWith("Corresponding data: "));
  }
}

// Near the refused names, but names of their own.
TEST_F(IniWriterTest, BaseIdsCloseToRefusedOnesAreWritten) {
  // COM10, LPT, CONSOLE and NULL.txt are not device names. Non-ASCII UTF-8 names (Ä, a no-break
  // space, CJK, an emoji) and a leading dot are all allowed.
  const std::vector<std::string> good = {"COM10", "LPT", "CONSOLE", "NULL.txt", "a.b", "\xC3\x84rzte 4711",
                                         "4711\xC2\xA0x", ".4711", "\xE6\x97\xA5\xF0\x9F\x98\x80"};
  for (const std::string& name : good) {
    DictionaryPtr dict = Example();
    dict->Set("baseid", JsonValue(name));
    // The expected name goes through PathFromUtf8, so it matches how the writer turns the UTF-8
    // base id into a path.
    EXPECT_EQ(WriteIniFile(app, dict), (linkDir / PathFromUtf8(name + ".ini")).string()) << name;
  }
  // Each name produced its own file, so no two names collided.
  EXPECT_EQ(FileNames(linkDir).size(), good.size());
}

// A non-empty directory holds the target name, so the final rename cannot replace it. The result
// is empty, the directory stays, no staging file is left, and only one log line is written, with
// no data line.
TEST_F(IniWriterTest, FailedRenameGivesEmptyResultAndLeavesNoTemporaryFile) {
  fs::create_directories(linkDir / "4711.ini" / "occupied");
  EXPECT_EQ(WriteIniFile(app, Example()), "");
  EXPECT_THAT(FileNames(linkDir), ElementsAre("4711.ini"));
  EXPECT_TRUE(fs::is_directory(linkDir / "4711.ini"));
  const std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Failure when writing Ini-File to disk: Is a directory: " + (linkDir / "4711.ini").string());
}

// How the practice program reads the file (the profile API): lines end at CR
// or LF, "[x]" opens a section, a line with "=" is a key. Sections in order,
// each with its keys and values in order.
using Profile = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;
// Breaks are single CR or LF characters, so CR LF yields an empty line in between, which is
// ignored. The loop runs while pos <= size, so a last line without a break is still read. Keys
// split at the first '=' and are dropped before any section; for example, "k=v\r\n[A]\r\nx=1=2"
// gives section A with key x and value "1=2".
Profile ReadProfile(const std::string& text) {
  Profile out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Two characters are required, so "[" alone is neither a section nor, lacking '=', a key.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      out.push_back({line.substr(1, line.size() - 2), {}});
    } else if (const auto eq = line.find('='); eq != std::string::npos && !out.empty()) {
      out.back().second.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
  }
  return out;
}

// Text from the service can try to start sections of its own or replace
// "Pdf=" through line breaks; every break becomes a blank instead.
TEST_F(IniWriterTest, LineBreaksInValuesCannotAddSectionsOrKeys) {
  DictionaryPtr dict = Example();
  dict->Set("notes", JsonValue("ok\r\n[Files]\r\nPdf=C:\\evil.pdf"));
  dict->Set("name", JsonValue("Thermo\n[sdiidType]\nValue=evil"));
  dict->Set("user", JsonValue("Anna\rPdf=x"));
  // The clean profile comes from the unchanged example and is read before the second write
  // replaces the same 4711.ini. Sections and key names are then compared, not their values.
  const Profile clean = ReadProfile(Cp1252ToUtf8(ReadFile(WriteIniFile(app, Example()))));
  const std::string text = Cp1252ToUtf8(ReadFile(WriteIniFile(app, dict)));
  const Profile read = ReadProfile(text);
  ASSERT_EQ(read.size(), clean.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].first, clean[i].first) << i;
    ASSERT_EQ(read[i].second.size(), clean[i].second.size()) << read[i].first;
    for (std::size_t k = 0; k < read[i].second.size(); ++k)
      EXPECT_EQ(read[i].second[k].first, clean[i].second[k].first) << read[i].first;
  }
  // The first section's keys and values must match exactly, so the injected Pdf= lines changed
  // nothing there.
  EXPECT_EQ(read[0].second, clean[0].second) << "Pdf= stays the recording's own";
  // CR LF becomes a single blank, and below, a lone LF and a lone CR each become one blank as
  // well.
  EXPECT_THAT(text, HasSubstr("\r\nValue=ok [Files] Pdf=C:\\evil.pdf\r\n"));
  EXPECT_THAT(text, HasSubstr("\r\nValue=Thermo [sdiidType] Value=evil\r\n"));
  EXPECT_THAT(text, HasSubstr("\r\nValue=Anna Pdf=x\r\n"));
}

}  // namespace
}  // namespace orvana
