#include "sync/request_cycle.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "app/export_lock.h"
#include "app/staging_names.h"

#include "formats/json.h"
#include "request_fixture.h"
#include "standin_data.h"

namespace orvana::test {
namespace {

constexpr const char* kTicker = "/recordings/ticker";
constexpr const char* kWeek = "/recordings/ticker/week";

class RequestCycleTest : public ::testing::Test {
 protected:
  World w;
  RequestCycle cycle{w.app, w.store, w.client, w.view, w.gate};

  void SetUp() override { cycle.SetCountdownSeconds(w.app.cfg.requestIntervalSeconds); }
  // Each tick as the window runs it; one that starts a request is followed
  // until the request has ended.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      cycle.Tick();
      cycle.WaitForRequest();
    }
  }
  void RequestChosenWeek() {
    cycle.RequestChosenWeek();
    cycle.WaitForRequest();
  }
  // Lets the countdown reach zero once.
  void RunToZero() { Ticks(cycle.CountdownSeconds()); }
  long CountMessages(const std::string& message) {
    const auto entries = SplitLogEntries(w.Log());
    return std::count(entries.begin(), entries.end(), message);
  }
  int32_t Stored() {
    w.store.OpenReadConnection();
    int32_t n = w.store.GetMaxRecordId();
    w.store.CloseReadConnection();
    return n;
  }
};

TEST_F(RequestCycleTest, CountdownOf60CountsDownAndRunsOneRequestAtZero) {
  ASSERT_EQ(w.app.cfg.requestIntervalSeconds, 60);
  ASSERT_EQ(w.app.cfg.automaticRequests, 1);
  Ticks(59);
  EXPECT_EQ(w.view.countdown.front(), "59");
  EXPECT_EQ(w.view.countdown.back(), "1");
  EXPECT_TRUE(w.server.Requests().empty());
  Ticks(1);
  ASSERT_GE(w.view.countdown.size(), 2u);
  EXPECT_EQ(w.view.countdown[w.view.countdown.size() - 2], "  -> processing request...");
  EXPECT_EQ(w.view.countdown.back(), "60");
  EXPECT_EQ(w.CountPath(kTicker) + w.CountPath(kWeek), 1);
  EXPECT_EQ(cycle.CountdownSeconds(), 60);
}

TEST(RequestCycleInactive, IntervalZeroShowsInactiveAndNeverRequests) {
  World w("0");
  RequestCycle cycle{w.app, w.store, w.client, w.view, w.gate};
  for (int i = 0; i < 5; ++i) cycle.Tick();
  ASSERT_EQ(w.view.countdown.size(), 5u);
  for (const auto& text : w.view.countdown) EXPECT_EQ(text, "inactive, due to app settings.");
  EXPECT_TRUE(w.server.Requests().empty());
}

TEST(RequestCycleInterval1, RequestsAtEveryTick) {
  World w("1");
  RequestCycle cycle{w.app, w.store, w.client, w.view, w.gate};
  cycle.SetCountdownSeconds(1);
  for (int i = 0; i < 3; ++i) {
    cycle.Tick();
    cycle.WaitForRequest();
  }
  EXPECT_EQ(w.CountPath(kTicker) + w.CountPath(kWeek), 3);
  EXPECT_EQ(w.view.countdown.back(), "1");
}

TEST_F(RequestCycleTest, ZeroTickStoresRecordingsAndShowsBlackStatus) {
  for (const auto& r : Recordings(3)) w.server.AddRecording(r);
  w.view.scrollValue = 2;
  RunToZero();
  EXPECT_EQ(w.view.status, "2021-03-10 12:00:00: 200, OK Request successful");
  EXPECT_EQ(w.view.colour, StatusColour::Black);
  EXPECT_EQ(Stored(), 3);
  // The refreshed configuration reached the settings page, then the view was rebuilt.
  EXPECT_EQ(w.view.shownRecords, w.app.cfg.recordsFolder);
  EXPECT_EQ(w.view.shownLink, w.link.string());
  EXPECT_EQ(w.view.shownMode, ExportMode::IniAndShortcut);
  EXPECT_EQ(w.view.shownPages, std::vector<int32_t>{2});
  // The window showed the processing text while the worker asked, then the
  // countdown again.
  ASSERT_GE(w.view.countdown.size(), 2u);
  EXPECT_EQ(w.view.countdown[w.view.countdown.size() - 2], "  -> processing request...");
}

TEST_F(RequestCycleTest, FailedAnswersShowRedStatusAndLogTheRawAnswer) {
  struct Case {
    const char* name;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"not json", "Service Unavailable", 200},
      {"state zero", R"({"result":{"state":0,"msg":"nope","data":[]}})", 200},
      {"state a word", R"({"result":{"state":"abc","msg":"x"}})", 200},
      {"state out of range", R"({"result":{"state":40000,"msg":"x"}})", 200},
      {"no result", R"({"other":1})", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.server.SetRawAnswer(standin::Route::TickerWeek, c.body, c.status);
    w.server.SetRawAnswer(standin::Route::Ticker, c.body, c.status);
    RunToZero();
    EXPECT_EQ(w.view.status, "2021-03-10 12:00:00:  Request failure, no data received.");
    EXPECT_EQ(w.view.colour, StatusColour::Red);
    EXPECT_TRUE(w.LogHas("Request (automatic) failure, no data received: " + c.body));
  }
}

TEST_F(RequestCycleTest, UnreachableServiceLogsTheTransportError) {
  w.server.Stop();
  RunToZero();
  EXPECT_EQ(w.view.colour, StatusColour::Red);
  EXPECT_TRUE(w.LogHas("Request (automatic) failure, no data received: "));
  EXPECT_EQ(cycle.CountdownSeconds(), 60);  // the cycle goes on
}

TEST_F(RequestCycleTest, StateOneWithEmptyDataIsSuccessAndProcessesNothing) {
  w.server.SetRawAnswer(standin::Route::TickerWeek, R"({"result":{"state":1,"msg":"ok","data":[]}})");
  RunToZero();
  EXPECT_EQ(w.view.status, "2021-03-10 12:00:00: 1, ok Request successful");
  EXPECT_EQ(w.view.colour, StatusColour::Black);
  EXPECT_EQ(Stored(), 0);
}

TEST_F(RequestCycleTest, RecordingsOfAStateZeroAnswerAreStoredUnderARedLine) {
  w.server.SetResult(0, "partial");
  for (const auto& r : Recordings(2)) w.server.AddRecording(r);
  RunToZero();
  EXPECT_EQ(Stored(), 2);
  EXPECT_EQ(w.view.colour, StatusColour::Red);
}

// An answer past the size where its recordings wait in the text: each is
// read when the export reaches it, after the answer's own copy went.
TEST_F(RequestCycleTest, ALargeAnswersRecordingsAreAllStored) {
  for (const auto& r : Recordings(3)) w.server.AddRecording(r);
  w.server.AddRecording("\"" + std::string(kRecordingsWaitFrom, 'p') + "\"");
  RunToZero();
  EXPECT_EQ(Stored(), 3);
  EXPECT_EQ(w.view.colour, StatusColour::Black);
  EXPECT_NE(w.Log().find("Elements of the answer that are no recording, skipped: 1"), std::string::npos);
}

TEST_F(RequestCycleTest, ApostrophesAndQuotesInTextsSurviveTheAnswer) {
  auto recs = Recordings(2);
  recs[0] = WithNotes(recs[0], R"("it's O'Neill's \"best\" load")");
  for (const auto& r : recs) w.server.AddRecording(r);
  RunToZero();
  ASSERT_EQ(Stored(), 2);
  w.store.OpenReadConnection();
  std::string json = w.store.GetJsonByDbRefId(1);
  w.store.CloseReadConnection();
  JsonValue tree = ParseJson(json);
  ASSERT_TRUE(tree.IsDictionary()) << json;
  EXPECT_EQ(GetDictItem(tree, "notes").ToText(), R"(it's O'Neill's "best" load)");
  EXPECT_EQ(w.view.colour, StatusColour::Black);
}

// Empty store: week. Newest row requested earlier the same UTC day: normal.
// Requested the day before: week again.
TEST_F(RequestCycleTest, WeekOrNormalTickerFollowsTheNewestRowsRequestDay) {
  for (const auto& r : Recordings(1)) w.server.AddRecording(r);
  w.clock.Set({2021, 3, 10, 0, 1, 0});
  RunToZero();
  ASSERT_EQ(Stored(), 1);
  EXPECT_EQ(w.CountPath(kWeek), 1);
  EXPECT_EQ(w.CountPath(kTicker), 0);

  w.clock.Set({2021, 3, 10, 23, 59, 0});
  w.server.ClearRequests();
  RunToZero();
  EXPECT_EQ(w.CountPath(kTicker), 1);
  EXPECT_EQ(w.CountPath(kWeek), 0);

  w.clock.Set({2021, 3, 11, 0, 0, 30});
  w.server.ClearRequests();
  RunToZero();
  EXPECT_EQ(w.CountPath(kWeek), 1);
}

TEST(DayBoundaries, CountsCalendarDaysNotHours) {
  EXPECT_EQ(DayBoundariesBetween("2021-03-10 23:59:00", "2021-03-11 00:01:00"), 1);
  EXPECT_EQ(DayBoundariesBetween("2021-03-10 00:00:00", "2021-03-10 23:59:59"), 0);
  EXPECT_EQ(DayBoundariesBetween("2020-12-31 12:00:00", "2021-01-02 12:00:00"), 2);
  EXPECT_EQ(DayBoundariesBetween("not a date", "2021-03-10 12:00:00"), 0);
}

// The window runs on while the worker exports: ticks arriving meanwhile
// must not start a second request.
TEST_F(RequestCycleTest, TicksDuringARunningRequestStartNothing) {
  for (const auto& r : Recordings(3)) w.server.AddRecording(r);
  int nestedTicks = 0;
  Ticks(cycle.CountdownSeconds() - 1);
  cycle.Tick();
  ASSERT_TRUE(w.gate.Busy());
  w.view.window.RunUntil([&] { return !w.gate.Busy(); },
                         [&] {
                           if (!w.gate.Busy()) return;
                           ++nestedTicks;
                           for (int i = 0; i < 100; ++i) cycle.Tick();
                         });
  EXPECT_GE(nestedTicks, 2);
  EXPECT_EQ(w.CountPath(kTicker) + w.CountPath(kWeek), 1);
  EXPECT_EQ(Stored(), 3);
  EXPECT_EQ(cycle.CountdownSeconds(), 60);
}

TEST_F(RequestCycleTest, TickWhileARequestsMessageBoxIsOpenStartsNothing) {
  w.app.cfg.databaseFile = (w.env.Root() / "missing" / "data.db").string();  // the store complains in a box
  w.ui.onMessageBox = [&] {
    for (int i = 0; i < 100; ++i) cycle.Tick();
  };
  RunToZero();
  EXPECT_FALSE(w.ui.boxes.empty());
  EXPECT_EQ(std::count(w.view.countdown.begin(), w.view.countdown.end(), "  -> processing request..."), 1);
}

TEST_F(RequestCycleTest, ManualRequestAsksForTheWeekFromThePickedDate) {
  w.view.picked = {2020, 12, 28, 23, 30, 0};
  w.view.scrollValue = 1;
  w.view.scrollMax = 3;
  for (const auto& r : Recordings(2)) w.server.AddRecording(r);
  cycle.SetCountdownSeconds(17);
  RequestChosenWeek();
  ASSERT_FALSE(w.server.Requests().empty());
  EXPECT_NE(w.server.Requests().back().path.find("/timespan/20201228/20210104"), std::string::npos)
      << w.server.Requests().back().path;
  EXPECT_EQ(w.view.captions, (std::vector<std::string>{"-> processing request...", "Start Request"}));
  EXPECT_EQ(w.view.timerStates, (std::vector<bool>{false, true}));
  EXPECT_EQ(w.view.pageLabel, "Page 1 of 3");
  EXPECT_EQ(cycle.CountdownSeconds(), 17);
}

TEST_F(RequestCycleTest, ManualRequestOutcomesAndTheirLogLines) {
  w.view.picked = {2020, 11, 16, 0, 0, 0};
  for (const auto& r : Recordings(2)) w.server.AddRecording(r);
  RequestChosenWeek();
  EXPECT_EQ(w.view.status, "2021-03-10 12:00:00: 200, OK Request successful");
  EXPECT_TRUE(w.LogHas(" Request (manually) executed. OK"));
  EXPECT_EQ(Stored(), 2);

  w.server.SetRawAnswer(standin::Route::Timespan, "Bad\r\nGateway", 502);
  RequestChosenWeek();
  EXPECT_EQ(w.view.status, "2021-03-10 12:00:00: BadGateway Request failure, no data received.");
  EXPECT_EQ(w.view.colour, StatusColour::Red);
  EXPECT_TRUE(w.LogHas("BadGateway Request (manually) failure, no data received."));
}

// Another session of the same data folder (a second user signed in at this
// workstation) holds the export lock: this one asks the service for nothing,
// says so once per skipped request, and takes over at the next request after
// the other lets go.
TEST_F(RequestCycleTest, WhileAnotherSessionExportsRequestsAreSkippedAndTheNextOneAfterwardsRuns) {
  constexpr const char* kSkipped = "Another session is exporting into this data folder; this request is skipped.";
  for (const auto& r : Recordings(2)) w.server.AddRecording(r);
  ExportLock other;
  ASSERT_EQ(other.TryTake(w.app.cfg.dataFolder + "/" + kExportLockFileName), ExportLock::Outcome::Taken);

  RunToZero();
  EXPECT_TRUE(w.server.Requests().empty());
  EXPECT_EQ(CountMessages(kSkipped), 1);
  EXPECT_EQ(cycle.CountdownSeconds(), 60);
  EXPECT_EQ(w.view.shownPages.size(), 1u);  // the records page shows what the other stored

  w.view.scrollMax = 3;
  RequestChosenWeek();
  EXPECT_TRUE(w.server.Requests().empty());
  EXPECT_EQ(w.view.status, std::string("2021-03-10 12:00:00: ") + kSkipped);
  EXPECT_EQ(w.view.colour, StatusColour::Red);
  EXPECT_EQ(w.view.captions.back(), "Start Request");
  EXPECT_EQ(w.view.timerStates, (std::vector<bool>{false, true}));
  EXPECT_EQ(w.view.pageLabel, "Page 1 of 3");
  EXPECT_EQ(CountMessages(kSkipped), 2);

  other.Release();
  RunToZero();
  EXPECT_EQ(Stored(), 2);
  EXPECT_EQ(CountMessages(kSkipped), 2);
  // Let go again: the other session can take it now.
  EXPECT_EQ(other.TryTake(w.app.cfg.dataFolder + "/" + kExportLockFileName), ExportLock::Outcome::Taken);
}

// Several workstations write into one share. The first request sweeps what
// this machine's ended processes left there, but not what another machine
// is writing at this moment: its process ids mean nothing here.
TEST_F(RequestCycleTest, TheFirstRequestSweepsThisMachinesLeftoversAndSparesAnotherMachinesFreshFiles) {
  for (const auto& r : Recordings(1)) w.server.AddRecording(r);
  const fs::path pdfs = w.app.cfg.pdfFolder;
  fs::create_directories(pdfs);
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string ours = "~1.pdf." + std::to_string(gone) + "-" + StagingMachine() + "00ff00ff.part";
  const std::string theirs = "~9999-1.pdf.4194000-0123abcd.part";
  const std::string theirsOld = "~2.pdf." + std::to_string(gone) + "-0123abcd.part";
  for (const auto& n : {ours, theirs, theirsOld}) WriteFile(pdfs / n, "x");
  fs::last_write_time(pdfs / theirsOld, fs::file_time_type::clock::now() - std::chrono::hours(25));
  const std::string theirsInLinks = "4711.4194000-0123abcd99887766.~";
  WriteFile(w.link / theirsInLinks, "x");
  // The exporting workstation's marker, killed between its temporary and
  // the rename, in the records and the link folder.
  const fs::path records = w.records;
  const std::string markerOurs = "OrvanaIF.exporter." + std::to_string(gone) + "-" + StagingMachine() + "00ff00ff.new";
  const std::string markerTheirs = "OrvanaIF.exporter.4194000-0123abcd99887766.new";
  for (const fs::path& folder : {records, w.link})
    for (const auto& n : {markerOurs, markerTheirs}) WriteFile(folder / n, "x");

  RunToZero();
  EXPECT_EQ(Stored(), 1);
  EXPECT_FALSE(fs::exists(pdfs / ours));
  EXPECT_FALSE(fs::exists(pdfs / theirsOld));
  EXPECT_EQ(ReadFile(pdfs / theirs), "x");
  EXPECT_EQ(ReadFile(w.link / theirsInLinks), "x");
  for (const fs::path& folder : {records, w.link}) {
    EXPECT_FALSE(fs::exists(folder / markerOurs)) << folder;
    EXPECT_EQ(ReadFile(folder / markerTheirs), "x") << folder;
  }
}

// Another user of the shared data folder put a link to one of our files in
// place of the lock file, or of the log. Exports go on (nothing is taken or
// written through the link), but every request counts as a files stop until
// it is gone, so the practice's IT hears of it; the refusal is logged once.
TEST_F(RequestCycleTest, ALinkInPlaceOfTheLockOrTheLogExportsAllTheSameButMakesEachRequestAFilesStop) {
  const fs::path victim = w.env.Root() / "victim.txt";
  test::WriteFile(victim, "only mine");
  std::vector<RequestOutcome> outcomes;
  cycle.onRequestDone = [&](const RequestOutcome& o) { outcomes.push_back(o); };
  w.app.log.reportEvent = [](SystemEvent, const std::string&) {};
  const fs::path lockFile = fs::path(w.app.cfg.dataFolder) / kExportLockFileName;
  fs::remove(lockFile);
  fs::create_symlink(victim, lockFile);

  for (const auto& r : Recordings(2)) w.server.AddRecording(r);
  RunToZero();
  RunToZero();
  EXPECT_EQ(Stored(), 2);
  EXPECT_EQ(test::ReadFile(victim), "only mine");
  EXPECT_EQ(CountMessages("Refused to open " + lockFile.string() + ": it is a symbolic link"), 1);
  EXPECT_FALSE(w.LogHas("Failure In ExportLock"));
  ASSERT_EQ(outcomes.size(), 2u);
  for (const auto& o : outcomes) {
    EXPECT_EQ(o.kind, StopKind::Files);
    EXPECT_EQ(o.detail, "Export.lock in the data folder is a symbolic link");
  }

  fs::remove(lockFile);
  RunToZero();
  EXPECT_EQ(outcomes.back().kind, StopKind::None);

  const fs::path logFile = w.app.log.Path();
  fs::remove(logFile);
  fs::create_symlink(victim, logFile);
  w.app.WriteLog("a line");  // what is logged finds it refused
  RunToZero();
  EXPECT_EQ(outcomes.back().kind, StopKind::Files);
  EXPECT_EQ(outcomes.back().detail, "Log.txt in the data folder is a symbolic link");
  EXPECT_EQ(test::ReadFile(victim), "only mine");
}

// A message box raised during the export waits for the user; the lock must
// not wait with it, or every other session would skip its requests meanwhile.
TEST_F(RequestCycleTest, AMessageBoxOfTheRequestIsShownOnlyAfterTheExportLockIsReleased) {
  w.app.cfg.databaseFile = (w.env.Root() / "missing" / "data.db").string();  // the store complains in a box
  const std::string lockPath = w.app.cfg.dataFolder + "/" + kExportLockFileName;
  std::vector<ExportLock::Outcome> whileBoxOpen;
  w.ui.onMessageBox = [&] {
    ExportLock other;
    whileBoxOpen.push_back(other.TryTake(lockPath));
  };
  RunToZero();
  ASSERT_FALSE(whileBoxOpen.empty());
  for (auto outcome : whileBoxOpen) EXPECT_EQ(outcome, ExportLock::Outcome::Taken);
}

TEST(ReadAnswerTest, ReadsStateMessageAndDataAsTheCycleNeedsThem) {
  TestEnv env;
  CapturingPlatform os;
  FixedClock clock{kNoon};
  RecordingUi ui;
  AppContext app{os, clock, ui};
  auto r = ReadAnswer(app, R"({"result":{"state":"12","msg":null,"data":[{"a":1}]}})", false);
  EXPECT_EQ(r.state, 12);
  EXPECT_EQ(r.msg, "");
  ASSERT_TRUE(r.data);
  EXPECT_EQ(r.data->Count(), 1u);
  r = ReadAnswer(app, R"({"result":{"state":2.5,"msg":7,"data":{}}})", false);
  EXPECT_EQ(r.state, 2);  // half to even
  EXPECT_EQ(r.msg, "7");
  EXPECT_FALSE(r.data);
  EXPECT_EQ(ReadAnswer(app, "plain text", true).msg, "plain text");
  EXPECT_EQ(ReadAnswer(app, "plain text", false).msg, "");
}

}  // namespace
}  // namespace orvana::test
