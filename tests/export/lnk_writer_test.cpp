/*
 * These tests cover two functions. WriteLnkFile builds a shortcut file name from a recording's
 * dictionary and writes a shell link into the link folder, pointing at the recording's PDF.
 * BuildShellLink produces the raw link bytes. Each fixture test parses the example record, changes
 * one field, and writes the link. It then checks the files in linkDir, the target fields read back
 * through LnkInfoField, and the log. A successful write must log nothing, and each refused write
 * must log exactly two lines: a failure line followed by the record's data.
 */
#include "export/lnk_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/export_fixture.h"
#include "export/shell_link.h"
#include "support/hostile_names.h"

namespace orvana {
namespace {

namespace fs = std::filesystem;
using test::LnkInfoField;
using test::ReadFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The record's name, cycle, start, end and baseid joined by " - " with ".lnk" appended. The two
// trailing parts both follow baseid, as the 4712 case below shows. Dates keep their dots, and the
// time digits run together.
constexpr const char* kExampleName = "Thermo 1 - 1234 - 18.11.2020 070509 - 18.11.2020 081000 - 4711 - 4711.lnk";

class LnkWriterTest : public test::ExportFixture {
 protected:
  // Each call parses a fresh dictionary, so a Set in one case never leaks into the next.
  DictionaryPtr Example() { return DictFromJson(test::kExampleDbJson); }
};

TEST_F(LnkWriterTest, ExampleRecordingGivesTheDocumentedNameAndPointsAtItsPdf) {
  const std::string path = WriteLnkFile(app, Example());
  EXPECT_EQ(path, (linkDir / kExampleName).string());
  EXPECT_THAT(FileNames(linkDir), ElementsAre(kExampleName));
  // Both an absolute and a folder-relative target are stored. The relative one is fixed text, so
  // it depends on where the fixture places linkDir and pdfDir.
  EXPECT_EQ(LnkInfoField(path, "Local path"), (pdfDir / "4711.pdf").string());
  EXPECT_EQ(LnkInfoField(path, "Relative path"), "../records/Orvana/PDF/4711.pdf");
  EXPECT_TRUE(LogMessages().empty());
}

// Each case changes one field and checks both the computed name and the file actually written
// under that name.
TEST_F(LnkWriterTest, NamePartsFollowTheValues) {
  struct Case {
    const char* key;
    JsonValue value;
    const char* name;
  };
  // An empty cycle or null name leaves an empty slot between separators. Both start forms give the
  // example's 070509, so the half second is dropped, not rounded. The unparsable end "bald" is
  // copied as it stands. A number for baseid replaces both trailing parts, and non-ASCII names
  // pass through unchanged.
  const Case cases[] = {
      {"cycle", "", "Thermo 1 -  - 18.11.2020 070509 - 18.11.2020 081000 - 4711 - 4711.lnk"},
      {"name", JsonValue::Null(), " - 1234 - 18.11.2020 070509 - 18.11.2020 081000 - 4711 - 4711.lnk"},
      {"start", "2020-11-18T07:05:09.5Z", kExampleName},
      {"start", "18.11.2020 07:05:09", kExampleName},
      {"end", "bald", "Thermo 1 - 1234 - 18.11.2020 070509 - bald - 4711 - 4711.lnk"},
      {"baseid", Decimal::FromInt(4712), "Thermo 1 - 1234 - 18.11.2020 070509 - 18.11.2020 081000 - 4712 - 4712.lnk"},
      {"name", "Thermo Ä 日本", "Thermo Ä 日本 - 1234 - 18.11.2020 070509 - 18.11.2020 081000 - 4711 - 4711.lnk"},
  };
  for (const Case& c : cases) {
    DictionaryPtr dict = Example();
    dict->Set(c.key, c.value);
    // LnkFileName is checked on its own, so a wrong name shows up even if the write below fails.
    EXPECT_EQ(LnkFileName(dict), c.name) << c.key;
    const std::string path = WriteLnkFile(app, dict);
    EXPECT_EQ(path, (linkDir / c.name).string()) << c.key;
    // Only the numeric baseid case changes the PDF name; ToText of Decimal 4712 gives "4712",
    // while every other case keeps 4711.
    const std::string baseid = c.value.IsNumber() ? c.value.ToText() : "4711";
    EXPECT_EQ(LnkInfoField(linkDir / c.name, "Local path"), (pdfDir / (baseid + ".pdf")).string()) << c.key;
  }
  EXPECT_TRUE(LogMessages().empty());
}

// A second write of the same record replaces the shortcut instead of adding a file, and the target
// follows the pdfFolder set at the time of the second write.
TEST_F(LnkWriterTest, SameRecordingTwiceLeavesOneShortcutWithTheNewTarget) {
  DictionaryPtr dict = Example();
  ASSERT_FALSE(WriteLnkFile(app, dict).empty());
  const fs::path otherPdf = env.MakeDir("elsewhere");
  app.cfg.pdfFolder = otherPdf.string();
  const std::string path = WriteLnkFile(app, dict);
  EXPECT_THAT(FileNames(linkDir), ElementsAre(kExampleName));
  EXPECT_EQ(LnkInfoField(path, "Local path"), (otherPdf / "4711.pdf").string());
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(LnkWriterTest, TargetOutsideWindows1252IsKeptInUnicode) {
  // The folder name holds characters no single-byte code page can hold, so Local path must read
  // back as the exact Unicode path.
  const fs::path pdf = env.MakeDir("Prüfung 日本");
  app.cfg.pdfFolder = pdf.string();
  const std::string path = WriteLnkFile(app, Example());
  EXPECT_EQ(LnkInfoField(path, "Local path"), (pdf / "4711.pdf").string());
}

TEST_F(LnkWriterTest, NamePartsThatCannotStandInAFileNameAreRefused) {
  struct Case {
    const char* key;
    const char* value;
  };
  // These cases cover path separators, a colon, line breaks, a pipe, a star, a start value without
  // a date, angle brackets, an empty or dot-dot baseid, a climbing path, a reserved device name,
  // and three escaped byte sequences.
  const Case cases[] = {
      {"name", "Thermo/1"}, {"name", "Thermo\\1"}, {"name", "Thermo:1"}, {"name", "a\r\nb"},
      {"cycle", "12|34"},   {"cycle", "1*"},       {"start", "07:05"},  {"end", "<heute>"},
      {"baseid", ""},       {"baseid", ".."},      {"baseid", "../../x"}, {"baseid", "COM1"},
      {"name", "Thermo\xC2\x85"}, {"name", "Thermo \xE2\x80\xAE" "1"}, {"cycle", "12\xED\xA0\x80"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const std::string& name : test::HostileFileNames()) all.push_back({"baseid", name.c_str()});
  for (const Case& c : all) {
    DictionaryPtr dict = Example();
    dict->Set(c.key, JsonValue(c.value));
    // The outcome starts as Written, so the check proves WriteLnkFile overwrote it with
    // NameRefused.
    WriteOutcome outcome = WriteOutcome::Written;
    EXPECT_EQ(WriteLnkFile(app, dict, &outcome), "") << c.key << "=" << c.value;
    EXPECT_EQ(outcome, WriteOutcome::NameRefused) << c.key << "=" << c.value;
  }
  EXPECT_TRUE(FileNames(linkDir).empty());
  const std::vector<std::string> log = LogMessages();
  // Two lines are logged per refused case. log[1] is the data of the first case, whose slash the
  // JSON writer escapes as \/.
  ASSERT_EQ(log.size(), 2u * all.size());
  EXPECT_THAT(log[0], StartsWith("Failure In WriteLnkFile: "));
  EXPECT_THAT(log[1], StartsWith("Corresponding data: {\"torsoid\":1001,"));
  EXPECT_THAT(log[1], HasSubstr(R"("name":"Thermo\/1")"));
}

TEST_F(LnkWriterTest, MissingLinkFolderWritesNothingAndReportsThePair) {
  // The folder is never created. The message joins the missing folder and the computed file name
  // with "/".
  app.cfg.linkFolder = (env.Root() / "gone").string();
  EXPECT_EQ(WriteLnkFile(app, Example()), "");
  EXPECT_FALSE(fs::exists(env.Root() / "gone"));
  const std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Failure In WriteLnkFile: No such file or directory: " + (env.Root() / "gone").string() + "/" +
                        LnkFileName(Example()));
  EXPECT_THAT(log[1], StartsWith("Corresponding data: "));
}

TEST(ShellLinkTest, HeaderCarriesTheLinkClassAndFlags) {
  const std::string bytes = BuildShellLink("/p/4711.pdf");
  // This size guard keeps every substr below inside the buffer; the first field checked equals the
  // same 0x4C.
  ASSERT_GE(bytes.size(), 0x4Cu + 0x24u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x4C\0\0\0", 4));
  EXPECT_EQ(bytes.substr(4, 16), std::string("\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0\x46", 16));
  // HasLinkInfo | HasRelativePath | IsUnicode
  EXPECT_EQ(bytes.substr(0x14, 4), std::string("\x8A\0\0\0", 4));
  // Terminal block of the extra data.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));
}

// A plain TEST without the fixture, so it makes its own TestEnv. A path starting with two
// backslashes goes to the network field and leaves the local field empty.
TEST(ShellLinkTest, NetworkTargetIsWrittenAsShareAndPath) {
  test::TestEnv env;
  const fs::path lnk = env.Root() / "share.lnk";
  test::WriteFile(lnk, BuildShellLink("\\\\server\\praxis\\Orvana\\PDF\\4711.pdf"));
  EXPECT_EQ(LnkInfoField(lnk, "Network path"), "\\\\server\\praxis\\Orvana\\PDF\\4711.pdf");
  EXPECT_EQ(LnkInfoField(lnk, "Local path"), "");
}

}  // namespace
}  // namespace orvana
