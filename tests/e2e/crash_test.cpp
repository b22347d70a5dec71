// kill -9 at random moments of a long export, restart each time: in the end
// every recording is stored exactly once and every stored row's files are
// complete. The moments come from a seeded generator, so a failure repeats.
// And what the next start says about a run that ended so: once, in the log,
// the machine's log and status.json, and never after a clean close or for
// another session that still runs; and a window thread held still.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <regex>
#include <set>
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

constexpr const char* kNotice = "The previous run ended unexpectedly; last seen ";

// A JSON field of status.json as written: "\"text\"", null, a number.
std::string StatusField(const fs::path& file, const std::string& name) {
  std::smatch m;
  const std::string text = test::ReadFile(file);
  const std::regex re("\"" + name + R"(":("(?:[^"\\]|\\.)*"|null|true|false|-?\d+))");
  return std::regex_search(text, m, re) ? m[1].str() : "missing";
}

long SyslogLinesStarting(const std::vector<std::string>& datagrams, const std::string& text) {
  long n = 0;
  for (const auto& d : datagrams) {
    const auto colon = d.find("]: ");
    n += colon != std::string::npos && d.compare(colon + 3, text.size(), text) == 0;
  }
  return n;
}

TEST(UnexpectedEnd, AKilledExportIsNoticedOnceAtTheNextStartAndACleanCloseNever) {
  World world(WorldOptions{.recordings = 40, .days = 7, .seed = 5, .interval = 1});
  ASSERT_EQ(world.Configure(), "");
  SyslogListener syslog(world.env.Root() / "syslog.sock");
  ASSERT_TRUE(syslog.Bound());
  const Env env = {{"ORVANA_SYSLOG_SOCKET", syslog.Path().string()}};
  const fs::path status = world.DataFolder() / "status.json";
  world.server.SetFault(standin::Route::Pdf, {.kind = standin::Fault::Slow, .delayMs = 50});

  Process killed;
  ASSERT_TRUE(world.StartProgram(killed, env));
  ASSERT_TRUE(WaitFor([&] { return CountLog(LogMessages(world.LogFile()), "Downloaded PDF from Server: ") > 0; }, 60s))
      << test::ReadFile(world.OutputFile());
  const std::string killedPid = std::to_string(killed.Pid());
  killed.Kill();
  const auto killedAt = std::chrono::steady_clock::now();
  EXPECT_EQ(StatusField(status, "running"), "true");
  syslog.Drain();

  // The next start: a request that fails, so the note stays to be read.
  world.server.SetFault(standin::Route::Any, {.kind = standin::Fault::Drop});
  Process next;
  ASSERT_TRUE(world.StartProgram(next, Env{env[0], {"ORVANA_EXIT_AFTER_REQUESTS", "1"}}));
  ASSERT_TRUE(WaitFor([&] { return CountLog(LogMessages(world.LogFile()), kNotice) > 0; }, 60s));
  const auto noticed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killedAt);
  ASSERT_EQ(next.Wait(60s), 0) << test::ReadFile(world.OutputFile());
  std::printf("from the kill to the notice of the next start: %lld ms\n", static_cast<long long>(noticed.count()));

  std::vector<std::string> log = LogMessages(world.LogFile());
  ASSERT_EQ(CountLog(log, kNotice), 1);
  const std::string line = log.at(static_cast<std::size_t>(FindLog(log, kNotice)));
  EXPECT_TRUE(std::regex_match(line, std::regex(std::string(kNotice) +
                                                R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ \(process )" + killedPid + "\\)")))
      << line;
  const std::vector<std::string> datagrams = syslog.Drain();
  EXPECT_EQ(SyslogLinesStarting(datagrams, kNotice), 1);
  for (const auto& d : datagrams)
    if (d.find(kNotice) != std::string::npos) EXPECT_EQ(d.rfind("<12>", 0), 0u) << d;  // user.warning
  EXPECT_EQ(StatusField(status, "note").rfind("\"the previous run ended unexpectedly; last seen ", 0), 0u)
      << test::ReadFile(status);

  // The next working request clears the note; a clean close leaves nothing
  // for the start after it to report.
  world.server.ClearFaults();
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  EXPECT_EQ(StatusField(status, "note"), "null") << test::ReadFile(status);
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  EXPECT_EQ(CountLog(LogMessages(world.LogFile()), kNotice), 1);
  EXPECT_EQ(SyslogLinesStarting(syslog.Drain(), kNotice), 0);
  for (const auto& f : FilesIn(world.DataFolder())) EXPECT_NE(f.rfind("Running.", 0), 0u) << f;
}

TEST(UnexpectedEnd, AnotherSessionThatRunsIsNoEndAndAKilledOnesSuccessorNotices) {
  World world(WorldOptions{.recordings = 6, .days = 3, .seed = 8, .interval = 1});
  ASSERT_EQ(world.Configure(), "");
  const Env second = world.SecondSessionEnv();

  Process first;
  ASSERT_TRUE(world.StartProgram(first));
  ASSERT_TRUE(WaitFor([&] { return CountLog(LogMessages(world.LogFile()), "OrvanaIF Starting Gui-Element") >= 1; }, 60s));
  Process other;
  ASSERT_TRUE(world.StartProgram(other, second));
  ASSERT_TRUE(WaitFor([&] { return CountLog(LogMessages(world.LogFile()), "OrvanaIF Starting Gui-Element") >= 2; }, 60s));
  // Both write status.json after their requests; let each finish one.
  ASSERT_TRUE(WaitFor([&] { return CountRows(world.DbFile(), "trecords") >= 6; }, 60s));
  const std::string firstPid = std::to_string(first.Pid());
  first.Kill();

  // The other session still runs: a start in the first one's place notices
  // the first one's end, and only that.
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  std::vector<std::string> log = LogMessages(world.LogFile());
  EXPECT_EQ(CountLog(log, kNotice), 1);
  const long notice = FindLog(log, kNotice);
  ASSERT_GE(notice, 0);
  EXPECT_NE(log[static_cast<std::size_t>(notice)].find("(process " + firstPid + ")"),
            std::string::npos)
      << log[static_cast<std::size_t>(notice)];
  EXPECT_TRUE(other.Running());
  other.Signal(SIGTERM);
  EXPECT_EQ(other.Wait(60s), 0);
  log = LogMessages(world.LogFile());
  EXPECT_EQ(CountLog(log, kNotice), 1);
  EXPECT_EQ(CountLog(log, "Failure In writing status.json"), 0);
}

// The process ids status.json lists as running sessions.
std::set<std::string> SessionPids(const fs::path& status) {
  std::set<std::string> pids;
  std::smatch m;
  const std::string text = test::ReadFile(status);
  if (!std::regex_search(text, m, std::regex(R"re("sessions":\[([^\]]*)\])re"))) return {"missing"};
  const std::string list = m[1].str();
  static const std::regex pid(R"("pid":(\d+))");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), pid); it != std::sregex_iterator(); ++it)
    pids.insert((*it)[1].str());
  return pids;
}

// Two sessions of one workstation, two real programs writing the one
// status.json of their data folder: both are listed, the first one's clean
// close leaves the other listed and "running", no write fails, and the file
// says "running":false only once the last one has closed.
TEST(SharedStatusE2e, TwoProgramsAreListedAndTheFirstOnesCloseLeavesTheOtherRunning) {
  World world(WorldOptions{.recordings = 6, .days = 3, .seed = 11, .interval = 1});
  ASSERT_EQ(world.Configure(), "");
  const fs::path status = world.DataFolder() / "status.json";
  Process first, other;
  // Every version of the file read while a program runs; the test's own
  // reads, at its own pace, of what the programs write.
  std::atomic<bool> watching{true}, sawNotRunning{false};
  std::atomic<int> reads{0};
  std::thread watcher([&] {
    while (watching) {
      if (StatusField(status, "running") == "false") sawNotRunning = true;
      ++reads;
      std::this_thread::sleep_for(2ms);
    }
  });

  ASSERT_TRUE(world.StartProgram(first));
  const std::string firstPid = std::to_string(first.Pid());
  ASSERT_TRUE(WaitFor([&] { return SessionPids(status).count(firstPid) > 0; }, 60s)) << test::ReadFile(status);
  ASSERT_TRUE(world.StartProgram(other, world.SecondSessionEnv()));
  const std::string otherPid = std::to_string(other.Pid());
  EXPECT_TRUE(WaitFor([&] { return SessionPids(status) == std::set<std::string>{firstPid, otherPid}; }, 60s))
      << test::ReadFile(status);
  ASSERT_TRUE(WaitFor([&] { return CountRows(world.DbFile(), "trecords") >= 6; }, 60s));

  first.Signal(SIGTERM);
  ASSERT_EQ(first.Wait(60s), 0) << test::ReadFile(world.OutputFile());
  EXPECT_EQ(StatusField(status, "running"), "true") << test::ReadFile(status);
  EXPECT_TRUE(WaitFor([&] { return SessionPids(status) == std::set<std::string>{otherPid}; }, 60s))
      << test::ReadFile(status);
  ASSERT_TRUE(other.Running());
  watching = false;
  watcher.join();
  EXPECT_FALSE(sawNotRunning);
  std::printf("status.json read %d times while a program ran\n", reads.load());

  other.Signal(SIGTERM);
  ASSERT_EQ(other.Wait(60s), 0);
  EXPECT_EQ(StatusField(status, "running"), "false") << test::ReadFile(status);
  EXPECT_EQ(SessionPids(status), std::set<std::string>{});
  const std::vector<std::string> log = LogMessages(world.LogFile());
  EXPECT_EQ(CountLog(log, "Failure In writing status.json"), 0);
  EXPECT_EQ(CountLog(log, kNotice), 0);
  for (const auto& f : FilesIn(world.DataFolder())) EXPECT_EQ(f.find(".~"), std::string::npos) << f;
}

// A window thread held still by the test's hook: the watchdog says so once
// within its limit (here 2 s), in the log, status.json and the machine's
// log; when the hold ends the window answers again and status.json follows.
TEST(UnexpectedEnd, AHeldWindowThreadIsReportedAndItsReturnToo) {
  World world(WorldOptions{.recordings = 3, .days = 3, .seed = 9, .interval = 0});
  ASSERT_EQ(world.Configure(), "");
  SyslogListener syslog(world.env.Root() / "syslog.sock");
  ASSERT_TRUE(syslog.Bound());
  const fs::path hold = world.env.Root() / "hold-the-window";
  const fs::path status = world.DataFolder() / "status.json";
  Process p;
  ASSERT_TRUE(world.StartProgram(p, {{"ORVANA_SYSLOG_SOCKET", syslog.Path().string()},
                                     {"ORVANA_WATCHDOG_SECONDS", "2"},
                                     {"ORVANA_BLOCK_WINDOW_WHILE", hold.string()}}));
  ASSERT_TRUE(WaitFor([&] { return StatusField(status, "running") == "true"; }, 60s));
  { std::ofstream(hold) << "held"; }
  const std::string hung = "The window has not handled its timer for ";
  ASSERT_TRUE(WaitFor([&] { return StatusField(status, "kind") == "\"hang\""; }, 60s)) << test::ReadFile(status);
  EXPECT_EQ(StatusField(status, "state"), "\"failing\"");
  EXPECT_EQ(StatusField(status, "message").rfind("\"the program does not answer: its window has not handled its timer for ", 0), 0u)
      << test::ReadFile(status);
  std::vector<std::string> log = LogMessages(world.LogFile());
  ASSERT_EQ(CountLog(log, hung), 1);
  EXPECT_NE(log[static_cast<std::size_t>(FindLog(log, hung))].find("; it was "), std::string::npos);
  EXPECT_EQ(SyslogLinesStarting(syslog.Drain(), hung), 1);

  fs::remove(hold);
  ASSERT_TRUE(WaitFor([&] { return StatusField(status, "kind") == "null"; }, 60s)) << test::ReadFile(status);
  EXPECT_EQ(StatusField(status, "state"), "\"working\"");
  EXPECT_EQ(CountLog(LogMessages(world.LogFile()), "The window answers again after "), 1);
  EXPECT_EQ(SyslogLinesStarting(syslog.Drain(), "The window answers again after "), 1);
  EXPECT_EQ(CountLog(LogMessages(world.LogFile()), hung), 1);  // said once per hang
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(60s), 0);
}

}  // namespace
}  // namespace orvana::e2e
