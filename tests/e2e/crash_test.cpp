// kill -9 at random moments of a long export, restart each time: in the end
// every recording is stored exactly once and every stored row's files are
// complete. The moments come from a seeded generator, so a failure repeats.
#include <gtest/gtest.h>
#include <signal.h>

#include <random>
#include <thread>

#include "e2e_support.h"

namespace orvana::e2e {
namespace {

constexpr int kRecordings = 200;
constexpr int kKills = 50;

bool CompleteIni(const fs::path& ini, const std::string& pdf) {
  const std::string text = test::ReadFile(ini);
  return text.rfind("[Files]\r\nPdf=" + pdf + "\r\n", 0) == 0 && text.find("[UserField_00001]\r\n") != std::string::npos &&
         text.size() > 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

TEST(CrashConsistency, KilledFiftyTimesDuringAnExportOfTwoHundredRecordings) {
  World world(WorldOptions{.recordings = kRecordings, .days = 7, .seed = 3, .interval = 1});
  ASSERT_EQ(world.Configure(), "");
  // A short pause per PDF widens the export so the kills land inside it.
  world.server.SetFault(standin::Route::Pdf, {.kind = standin::Fault::Slow, .delayMs = 8});

  std::mt19937 rng(20201118);
  int kills = 0, killedDuringExport = 0;
  for (int i = 0; i < kKills; ++i) {
    if (CountRows(world.DbFile(), "trecords") >= kRecordings) break;
    const std::size_t seen = static_cast<std::size_t>(
        CountLog(LogMessages(world.LogFile()), "Downloaded PDF from Server: "));
    Process p;
    ASSERT_TRUE(world.StartProgram(p));
    // Mostly inside the export, after 0..4 more downloads; sometimes during
    // start-up or the request itself.
    const int mode = static_cast<int>(rng() % 8);
    if (mode == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 1500));
    } else {
      const std::size_t more = rng() % 5;
      int polls = 0;
      WaitFor([&] {
        if (static_cast<std::size_t>(CountLog(LogMessages(world.LogFile()), "Downloaded PDF from Server: ")) >=
            seen + more)
          return true;
        // Near the end fewer downloads may remain than were asked for.
        return ++polls % 50 == 0 && CountRows(world.DbFile(), "trecords") >= kRecordings;
      }, 20s, 2ms);
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
      ++killedDuringExport;
    }
    ASSERT_TRUE(p.Running()) << "ended before kill " << i << ": " << test::ReadFile(world.OutputFile());
    p.Kill();
    ++kills;
  }
  world.server.ClearFaults();
  ASSERT_EQ(world.RunRequests(1, 120s), 0) << test::ReadFile(world.OutputFile());
  std::printf("kills: %d (%d inside the export)\n", kills, killedDuringExport);

  // Every recording exactly once, each row with exactly one JSON row.
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), kRecordings);
  EXPECT_EQ(QueryDb(world.DbFile(), "SELECT COUNT(DISTINCT torsoid) AS n FROM trecords").at(0).at("n"),
            std::to_string(kRecordings));
  // Every stored row has exactly one JSON copy: the two are committed together.
  EXPECT_EQ(QueryDb(world.DbFile(), "SELECT COUNT(*) AS n FROM trecords r WHERE "
                                    "(SELECT COUNT(*) FROM tjson j WHERE j.dbrefid = r.id) <> 1")
                .at(0)
                .at("n"),
            "0");

  // Every stored row's files complete.
  for (const auto& row : QueryDb(world.DbFile(), "SELECT baseid, pdffile, inifile, lnkfile FROM trecords")) {
    const std::string id = row.at("baseid");
    EXPECT_EQ(test::ReadFile(row.at("pdffile")), world.server.PdfBytes(id)) << id;
    EXPECT_TRUE(CompleteIni(row.at("inifile"), row.at("pdffile"))) << id;
    EXPECT_FALSE(LnkInfo(row.at("lnkfile")).empty()) << row.at("lnkfile");
  }

  // Nothing partial under a final name, no ".~" left. A killed download's
  // staging file ("~<name>.<pid>-<machine><random>.part") is swept by the next run's
  // first export, so once every recording is stored none may remain.
  std::vector<std::string> staging;
  for (const auto& f : FilesIn(world.PdfFolder())) {
    if (f.size() > 4 && f.compare(f.size() - 4, 4, ".pdf") == 0 && f[0] != '~') {
      EXPECT_EQ(test::ReadFile(world.PdfFolder() / f), world.server.PdfBytes(f.substr(0, f.size() - 4))) << f;
    } else {
      EXPECT_TRUE(f[0] == '~' && f.size() > 5 && f.compare(f.size() - 5, 5, ".part") == 0) << f;
      staging.push_back(f);
    }
  }
  EXPECT_EQ(FilesIn(world.PdfFolder(), ".pdf").size(), static_cast<std::size_t>(kRecordings));
  for (const auto& f : world.AllFiles()) EXPECT_EQ(f.find(".~"), std::string::npos) << f;
  EXPECT_EQ(FilesIn(world.LinkFolder(), ".ini").size(), static_cast<std::size_t>(kRecordings));
  EXPECT_EQ(FilesIn(world.LinkFolder(), ".lnk").size(), static_cast<std::size_t>(kRecordings));
  EXPECT_EQ(FilesIn(world.LinkFolder()).size(), static_cast<std::size_t>(2 * kRecordings));
  EXPECT_TRUE(staging.empty()) << staging.size() << " staging files left, first " << staging.front();
}

}  // namespace
}  // namespace orvana::e2e
