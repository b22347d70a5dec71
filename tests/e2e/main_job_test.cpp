// The main job from outside: the real OrvanaIF against the stand-in service,
// checked through the files, the database and the log it leaves behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "e2e_support.h"
#include "formats/codepage.h"

namespace orvana::e2e {
namespace {

// Returns what follows ": " on the first line that contains the field name. When the colon lies
// beyond that line, the search goes on from the line end. For "Local path: /p/1.pdf\n" it returns
// "/p/1.pdf", and it returns an empty string when the field never appears.
std::string LnkField(const std::string& info, const std::string& field) {
  std::size_t pos = 0;
  while ((pos = info.find(field, pos)) != std::string::npos) {
    const std::size_t colon = info.find(": ", pos);
    const std::size_t eol = info.find('\n', pos);
    if (colon != std::string::npos && colon < eol) return info.substr(colon + 2, eol - colon - 2);
    pos = eol;
  }
  return {};
}

// Splits only on CR LF, so a bare LF stays inside a line and breaks the comparisons that follow.
// Trailing text without CR LF gets "<no CR LF>" appended, so a missing final line end also shows
// as a mismatch.
std::vector<std::string> IniLines(const fs::path& ini) {
  const std::string text = test::ReadFile(ini);
  std::vector<std::string> lines;
  std::size_t pos = 0, eol;
  while ((eol = text.find("\r\n", pos)) != std::string::npos) {
    lines.push_back(text.substr(pos, eol - pos));
    pos = eol + 2;
  }
  if (pos < text.size()) lines.push_back(text.substr(pos) + "<no CR LF>");
  return lines;
}

// Messages expected in this order (each may be followed by others).
void ExpectInOrder(const std::vector<std::string>& log, const std::vector<std::string>& prefixes) {
  // Each search starts one entry after the last match, so the prefixes must appear in this order
  // with any lines in between. A fatal ASSERT here returns from this helper only, not from the
  // calling test.
  std::size_t from = 0;
  for (const auto& p : prefixes) {
    const long at = FindLog(log, p, from);
    ASSERT_GE(at, 0) << "missing after entry " << from << ": " << p;
    from = static_cast<std::size_t>(at) + 1;
  }
}

// Google Test builds a new fixture for each test, so every test begins with a fresh world: six
// recordings over three days, served over HTTPS, with a one-second interval.
class MainJob : public ::testing::Test {
 protected:
  MainJob() : world(WorldOptions{.https = true, .recordings = 6, .days = 3, .seed = 11, .interval = 1}) {}
  World world;

  // Base ids in the order the server holds its recordings, which is also the order the log check
  // expects exports in.
  std::vector<std::string> BaseIds() const {
    std::vector<std::string> ids;
    for (const auto& r : world.server.Recordings()) ids.push_back(standin::BaseIdOf(r));
    return ids;
  }
};

TEST_F(MainJob, TimerExportsEveryRecordingAndSigtermClosesCleanly) {
  ASSERT_EQ(world.Configure(), "");
  // Snapshot of all files before the run, which StrayFiles compares against at the end.
  const auto before = world.AllFiles();
  Process p;
  ASSERT_TRUE(world.StartProgram(p));
  // Lets the timer export all six recordings on its own, with no request count to stop it.
  ASSERT_TRUE(WaitFor([&] { return CountRows(world.DbFile(), "trecords") == 6; }, 60s))
      << test::ReadFile(world.OutputFile());
  // Let the pipeline finish its last row (tjson follows trecords).
  ASSERT_TRUE(WaitFor([&] { return CountRows(world.DbFile(), "tjson") == 6; }, 10s));
  // SIGTERM comes only after the last tjson row, so the close does not cut an export short.
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(20s), 0) << test::ReadFile(world.OutputFile());

  // PDFs exactly as the service sent them.
  for (const auto& id : BaseIds()) {
    const fs::path pdf = world.PdfFolder() / (id + ".pdf");
    ASSERT_TRUE(fs::exists(pdf)) << pdf;
    EXPECT_EQ(test::ReadFile(pdf), world.server.PdfBytes(id)) << id;
  }
  // Exactly six files: no partial downloads or extra files next to the PDFs.
  EXPECT_EQ(FilesIn(world.PdfFolder()).size(), 6u);

  // INI files: Windows-1252, CR LF, the PDF path first.
  for (const auto& rec : world.server.Recordings()) {
    const std::string id = standin::BaseIdOf(rec);
    const auto lines = IniLines(world.LinkFolder() / (id + ".ini"));
    // Requires at least fifty lines, which also guarantees that every index used below exists.
    ASSERT_GE(lines.size(), 50u) << id;
    EXPECT_EQ(lines[0], "[Files]");
    EXPECT_EQ(lines[1], "Pdf=" + (world.PdfFolder() / (id + ".pdf")).string());
    // The UTF-8 literal is converted, so the test compares against the Windows-1252 bytes the file
    // must hold.
    EXPECT_EQ(lines[9], Utf8ToCp1252("Name=Zyklusz\xC3\xA4hler"));
    EXPECT_EQ(lines[13], "Value=" + Utf8ToCp1252(RecordingField(rec, "device.name")));
    EXPECT_EQ(lines[34], "Value=" + id);
  }

  // Shortcuts, read back with an independent reader.
  const auto lnks = FilesIn(world.LinkFolder(), ".lnk");
  // One shortcut for each recording.
  ASSERT_EQ(lnks.size(), 6u);
  for (const auto& name : lnks) {
    const std::string info = LnkInfo(world.LinkFolder() / name);
    ASSERT_FALSE(info.empty()) << "lnkinfo could not read " << name;
    // The target is read by lnkinfo, not by the program's own code; it must lie in the PDF folder
    // and exist.
    const std::string target = LnkField(info, "Local path");
    EXPECT_TRUE(target.rfind(world.PdfFolder().string() + "/", 0) == 0) << target;
    EXPECT_TRUE(fs::exists(target)) << target;
  }

  // Rows and their JSON.
  const auto rows = QueryDb(world.DbFile(),
                            "SELECT r.id, r.torsoid, r.baseid, r.pdffile, r.inifile, r.lnkfile, j.json "
                            "FROM trecords r JOIN tjson j ON j.dbrefid = r.id ORDER BY r.id");
  // The join drops any recording without its JSON row, so six rows means both tables are complete.
  ASSERT_EQ(rows.size(), 6u);
  for (const auto& row : rows) {
    const std::string id = row.at("baseid");
    EXPECT_EQ(row.at("pdffile"), (world.PdfFolder() / (id + ".pdf")).string());
    EXPECT_EQ(row.at("inifile"), (world.LinkFolder() / (id + ".ini")).string());
    EXPECT_TRUE(fs::exists(row.at("lnkfile"))) << row.at("lnkfile");
    // The stored JSON must repeat the row's torso id and PDF path.
    EXPECT_EQ(RecordingField(row.at("json"), "torsoid"), row.at("torsoid"));
    EXPECT_EQ(RecordingField(row.at("json"), "pdffile"), row.at("pdffile"));
  }

  // The log tells the story in order.
  const auto log = LogMessages(world.LogFile());
  std::vector<std::string> expected = {"################################################start",
                                       "OrvanaIF started.",
                                       "DB-File has to be created",
                                       "DB-File created: " + world.DbFile().string(),
                                       "PDF File Directory: " + world.PdfFolder().string(),
                                       "Write Ini/Lnk File directory: " + world.LinkFolder().string(),
                                       "Write Ini File enabled: 1",
                                       "Write Lnk File enabled: 1",
                                       "OrvanaIF Main-Starting procedure finished",
                                       "OrvanaIF Starting Gui-Element",
                                       "OrvanaIF Starting Gui-Element HIDDEN"};
  for (const auto& id : BaseIds()) {
    expected.push_back("Downloaded PDF from Server: " + (world.PdfFolder() / (id + ".pdf")).string());
    expected.push_back("Created new Ini-File: " + (world.LinkFolder() / (id + ".ini")).string());
    // Only the folder is checked for shortcuts, because the expected log line gives no file name.
    expected.push_back("Created new Lnk-File: " + world.LinkFolder().string() + "/");
  }
  expected.push_back("OrvanaIF Application closed manually");
  expected.push_back("################################################end");
  ExpectInOrder(log, expected);
  // The end marker must be the very last line, with nothing logged after the close.
  EXPECT_EQ(log.back(), "################################################end");
  // Neither the parameter name nor the key value may reach the log.
  for (const auto& m : log) EXPECT_EQ(m.find("api_key"), std::string::npos) << m;
  for (const auto& m : log) EXPECT_EQ(m.find("demo-api-key"), std::string::npos) << m;

  // Nothing half-written, nothing outside the folders the program owns.
  for (const auto& f : world.AllFiles()) EXPECT_EQ(f.find(".~"), std::string::npos) << f;
  // Any file outside the program's folders that did not exist before the run fails here.
  EXPECT_EQ(world.StrayFiles(before), std::vector<std::string>{});
}

// A second run over the same data must reuse everything already stored.
TEST_F(MainJob, RunningAgainExportsNothingTwice) {
  ASSERT_EQ(world.Configure(), "");
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  ASSERT_EQ(CountRows(world.DbFile(), "trecords"), 6);
  const auto firstLog = LogMessages(world.LogFile());
  // Records each PDF's write time, so an untouched file keeps the same value.
  const auto pdfTimes = [&] {
    std::map<std::string, fs::file_time_type> t;
    for (const auto& f : FilesIn(world.PdfFolder())) t[f] = fs::last_write_time(world.PdfFolder() / f);
    return t;
  };
  const auto firstTimes = pdfTimes();
  // Only requests from the second run are counted below.
  world.server.ClearRequests();

  ASSERT_EQ(world.RunRequests(2), 0) << test::ReadFile(world.OutputFile());
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 6);
  EXPECT_EQ(CountRows(world.DbFile(), "tjson"), 6);
  // Equal times show that no PDF was rewritten.
  EXPECT_EQ(pdfTimes(), firstTimes);
  for (const auto& r : world.server.Requests())
    EXPECT_EQ(r.path.find("/download/"), std::string::npos) << "downloaded again: " << r.target.substr(0, 60);
  const auto log = LogMessages(world.LogFile());
  // Keeps only the lines the second run added.
  const std::vector<std::string> second(log.begin() + static_cast<long>(firstLog.size()), log.end());
  // In a fresh run the database line is the third message, after the start marker and "OrvanaIF
  // started.", so index 2 puts it in the first run of the second batch.
  EXPECT_EQ(FindLog(second, "DB-File exists: " + world.DbFile().string()), 2);
  EXPECT_EQ(CountLog(second, "Downloaded PDF from Server: "), 0);
  EXPECT_EQ(CountLog(second, "Request (automatic) failure"), 0);
  // The second run asked for the normal ticker: its newest row is from today.
  bool normalTicker = false;
  // With rows already stored, the program asks for the normal ticker instead of the week ticker an
  // empty store asks for.
  for (const auto& r : world.server.Requests())
    normalTicker = normalTicker || r.path == "/webservice/api/v1/recordings/ticker";
  EXPECT_TRUE(normalTicker);
}

// A second start while the first runs must stop before its main start-up finishes.
TEST_F(MainJob, SecondInstanceIsRefusedAndTheFirstKeepsRunning) {
  ASSERT_EQ(world.Configure(), "");
  Process first;
  ASSERT_TRUE(world.StartProgram(first));
  // Waits until the first instance is fully up.
  ASSERT_TRUE(WaitFor([&] { return FindLog(LogMessages(world.LogFile()), "OrvanaIF Starting Gui-Element") >= 0; },
                      30s));
  Process second;
  ASSERT_TRUE(world.StartProgram(second));
  // The refusal is a modal box, which nobody answers offscreen; what it
  // wrote before the box and what it did not start tell enough.
  ASSERT_TRUE(WaitFor([&] { return CountLog(LogMessages(world.LogFile()), "DB-File exists: ") >= 1; }, 30s));
  // Gives the second instance time to log further start-up lines if it were to go on.
  std::this_thread::sleep_for(1500ms);
  // The second instance waits at a box nobody answers, so it is killed instead of signalled.
  second.Kill();
  const auto log = LogMessages(world.LogFile());
  EXPECT_EQ(CountLog(log, "OrvanaIF started."), 2);
  // The count matches by prefix, so the "HIDDEN" line also counts: the first instance writes two
  // such lines and the second writes none.
  EXPECT_EQ(CountLog(log, "OrvanaIF Starting Gui-Element"), 1 + 1);  // the first's two lines only
  EXPECT_EQ(CountLog(log, "OrvanaIF Main-Starting procedure finished"), 1);
  EXPECT_TRUE(first.Running());
  // Lets the first instance finish its export before it is asked to close.
  ASSERT_TRUE(WaitFor([&] { return CountRows(world.DbFile(), "tjson") == 6; }, 30s));
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(20s), 0);
}

}  // namespace
}  // namespace orvana::e2e
