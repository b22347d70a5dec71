// The workstation misbehaves: the PDF folder cannot take files, the database
// disappears under the running program, the registry files are damaged. The
// program says so, keeps running and recovers once the cause is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "e2e_support.h"

namespace orvana::e2e {
namespace {

class EnvironmentFaults : public ::testing::Test {
 protected:
  EnvironmentFaults() : world(WorldOptions{.recordings = 4, .seed = 9, .interval = 1}) {}
  void SetUp() override { ASSERT_EQ(world.Configure(), ""); }

  void ExpectAllExported(long expected) {
    EXPECT_EQ(CountRows(world.DbFile(), "trecords"), expected);
    EXPECT_EQ(CountRows(world.DbFile(), "tjson"), expected);
    for (const auto& r : world.server.Recordings()) {
      const std::string id = standin::BaseIdOf(r);
      EXPECT_EQ(test::ReadFile(world.PdfFolder() / (id + ".pdf")), world.server.PdfBytes(id)) << id;
    }
  }

  World world;
};

TEST_F(EnvironmentFaults, PdfFolderThatIsAFileIsReportedAndRecoveredFrom) {
  // Works as root too, unlike a read-only folder.
  fs::create_directories(world.PdfFolder().parent_path());
  test::WriteFile(world.PdfFolder(), "not a folder");
  const auto before = world.AllFiles();
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  const auto log = LogMessages(world.LogFile());
  EXPECT_EQ(CountLog(log, "Error in downloading PDF-File: "), 4);
  EXPECT_GE(FindLog(log, "Failure in GetPDF, saving file: "), 0);
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 0);
  EXPECT_EQ(test::ReadFile(world.PdfFolder()), "not a folder");
  EXPECT_EQ(world.StrayFiles(before), std::vector<std::string>{});

  fs::remove(world.PdfFolder());
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  ExpectAllExported(4);
}

TEST_F(EnvironmentFaults, ReadOnlyPdfFolderIsReportedAndRecoveredFrom) {
  // Permissions do not stop root, and CI runs as root: the PDF folder is a
  // folder of the proc file system instead, where nobody can create a file.
  fs::create_directories(world.PdfFolder().parent_path());
  fs::create_directory_symlink("/proc/self/fdinfo", world.PdfFolder());
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  const auto log = LogMessages(world.LogFile());
  EXPECT_EQ(CountLog(log, "Error in downloading PDF-File: "), 4);
  EXPECT_GE(FindLog(log, "Failure in GetPDF, saving file: "), 0);
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 0);

  fs::remove(world.PdfFolder());
  fs::create_directory(world.PdfFolder());
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  ExpectAllExported(4);
}

TEST_F(EnvironmentFaults, DatabaseDeletedWhileRunningIsReportedAndRecreatedAtTheNextStart) {
  Process p;
  ASSERT_TRUE(world.StartProgram(p));
  ASSERT_TRUE(WaitFor([&] { return CountRows(world.DbFile(), "tjson") == 4; }, 60s));
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(world.DbFile().string() + suffix);
  const std::string extra = MakeRecording(800001, "8000-1");
  world.server.AddRecording(extra);
  // The store reports the missing file with a message box on the window,
  // which nobody answers offscreen; the program must stay up and must not
  // bring back an empty database of its own.
  std::this_thread::sleep_for(4s);
  EXPECT_TRUE(p.Running());
  EXPECT_FALSE(fs::exists(world.DbFile()));
  // A close that arrives while a request waits on its message box is held
  // until the box is answered, so here the process has to be killed.
  p.Signal(SIGTERM);
  if (p.Wait(3s) == -1) {
    std::printf("note: SIGTERM is held while the request waits on its message box; killed instead\n");
    p.Kill();
  }

  const std::size_t logFrom = LogMessages(world.LogFile()).size();
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  const auto log = LogMessages(world.LogFile());
  EXPECT_GE(FindLog(log, "DB-File created: " + world.DbFile().string(), logFrom), 0);
  ExpectAllExported(5);
}

struct RegistryCase {
  const char* name;
  const char* hive;          // which file is damaged
  std::string damage;        // replaces the file (or is spliced in, see keepValid)
  bool keepValid;            // the valid lines stay; the damage is added between them
  const char* logged;        // what the log says at start-up
  long rows;                 // new recordings one run exports with the damaged file
};

TEST_F(EnvironmentFaults, MalformedRegistryFilesAreSurvivedAndRecoveredFrom) {
  const fs::path hkcu = world.env.RegistryDir() / "HKEY_CURRENT_USER.reg";
  const fs::path hklm = world.env.RegistryDir() / "HKEY_LOCAL_MACHINE.reg";
  const RegistryCase cases[] = {
      {"user hive is binary junk", "HKEY_CURRENT_USER.reg", std::string("\x00\xff\xfe garbage \x01\x02", 14), false,
       "OrvanaIF Starting Gui-Element VISIBLE, due to missing configuration data.", 0},
      {"machine hive is junk", "HKEY_LOCAL_MACHINE.reg", "[HKEY_LOCAL_MACHINE\\Software\\Norvadex\n\"Records",
       false, "No Kuvo RecordsFolder in Registry detected.", 0},
      {"bad lines among good ones", "HKEY_CURRENT_USER.reg",
       "\"broken=\n[unterminated\n\"x\"=dword:zz\n\"y\"=hex:01,02\n=\n", true,
       "OrvanaIF Starting Gui-Element HIDDEN", 1},
  };
  const std::string goodUser = test::ReadFile(hkcu), goodMachine = test::ReadFile(hklm);
  int added = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Something new to export in every round.
    world.server.AddRecording(MakeRecording(700001 + added, "7000-" + std::to_string(added)));
    ++added;
    const long rowsBefore = std::max(0L, CountRows(world.DbFile(), "trecords"));
    const fs::path file = world.env.RegistryDir() / c.hive;
    std::string text = c.damage;
    if (c.keepValid) {
      // After the first section header, so the good values around it stay.
      std::string good = test::ReadFile(file);
      const std::size_t at = good.find("]\r\n") != std::string::npos ? good.find("]\r\n") + 3 : good.find("]\n") + 2;
      text = good.substr(0, at) + c.damage + good.substr(at);
    }
    test::WriteFile(file, text);
    const std::size_t logFrom = LogMessages(world.LogFile()).size();
    Process p;
    ASSERT_TRUE(world.StartProgram(p, {{"ORVANA_EXIT_AFTER_REQUESTS", "1"}}));
    ASSERT_TRUE(WaitFor([&] { return FindLog(LogMessages(world.LogFile()), c.logged, logFrom) >= 0; }, 30s))
        << test::ReadFile(world.OutputFile());
    if (c.rows > 0) {
      EXPECT_EQ(p.Wait(60s), 0);
    } else {
      // Without a complete configuration no request runs; the window waits.
      std::this_thread::sleep_for(2s);
      EXPECT_TRUE(p.Running());
      p.Signal(SIGTERM);
      EXPECT_EQ(p.Wait(20s), 0);
    }
    EXPECT_EQ(std::max(0L, CountRows(world.DbFile(), "trecords")) - rowsBefore, c.rows);
    // Repaired, everything goes through.
    test::WriteFile(hkcu, goodUser);
    test::WriteFile(hklm, goodMachine);
    ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
    ExpectAllExported(4 + added);
  }
}

}  // namespace
}  // namespace orvana::e2e
