// What the health says about a run that ended without its closing lines and
// about a window thread that stopped handling its timer: the log, the
// machine's log and status.json, on a pinned clock, with the watchdog looked
// at by the test instead of by its thread.
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/export_lock.h"
#include "app/session_identity.h"
#include "form_fixture.h"
#include "sync/run_record.h"
#include "sync/status_file.h"

namespace orvana::test {
namespace {

constexpr const char* kNotice = "The previous run ended unexpectedly; last seen ";

struct EndWorld : FormWorld {
  std::vector<std::pair<SystemEvent, std::string>> events;
  std::set<uint32_t> running;  // the other processes that run

  MainForm& Start() {
    app.ui = &ui;
    form = std::make_unique<MainForm>(app, store, client, screen);
    form->Health().reportEvent = [this](SystemEvent e, const std::string& text) { events.push_back({e, text}); };
    form->Health().processRuns = [this](uint32_t pid) { return pid == CurrentProcessId() || running.count(pid) > 0; };
    app.ui = form.get();
    screen.windowVisible = false;
    form->Load();
    form->WindowWatchdog().Stop();  // the test looks itself, on its clock
    return *form;
  }
  void Plant(const std::string& user, uint32_t pid) {
    std::string error;
    ASSERT_TRUE(WriteRunRecord(app.cfg.dataFolder,
                               RunRecord{user, pid, DateTime{2021, 3, 10, 9, 0, 0}, DateTime{2021, 3, 10, 11, 55, 0}},
                               error))
        << error;
  }
  long Count(const std::string& prefix) {
    long n = 0;
    for (const auto& m : SplitLogEntries(Log())) n += m.rfind(prefix, 0) == 0;
    return n;
  }
  std::vector<SystemEvent> Ids() {
    std::vector<SystemEvent> ids;
    for (const auto& e : events) ids.push_back(e.first);
    return ids;
  }
  ProgramStatus Status() { return ReadStatusFile(app.cfg.dataFolder).value_or(ProgramStatus{}); }
  std::string StatusText() { return ReadFile(fs::path(app.cfg.dataFolder) / kStatusFileName); }
  bool Exists(uint32_t pid) { return fs::exists(RunRecordPath(app.cfg.dataFolder, pid)); }
};

TEST(UnexpectedEnd, ThisUsersEndedRunIsNoticedOnceAndTheNextWorkingRequestClearsTheNote) {
  EndWorld w;
  const std::string me = CurrentUserName();
  w.running = {4343};
  w.Plant(me, 4242);        // this user's, ended
  w.Plant(me, 4343);        // this user's other session, which runs
  w.Plant("someone", 4444);  // another user's, ended
  w.Start();

  EXPECT_EQ(w.Count(kNotice), 1);
  EXPECT_TRUE(w.LogHas("The previous run ended unexpectedly; last seen 2021-03-10T11:55:00Z (process 4242)"));
  ASSERT_EQ(w.Ids(), (std::vector<SystemEvent>{SystemEvent::Started, SystemEvent::EndedUnexpectedly}));
  EXPECT_EQ(w.events[1].second, "The previous run ended unexpectedly; last seen 2021-03-10T11:55:00Z (process 4242)");
  EXPECT_EQ(w.Status().note, "the previous run ended unexpectedly; last seen 2021-03-10T11:55:00Z");
  EXPECT_FALSE(w.Status().failing);  // a note, not a stop
  EXPECT_FALSE(w.Exists(4242));
  EXPECT_TRUE(w.Exists(4343));
  EXPECT_TRUE(w.Exists(4444));
  EXPECT_TRUE(w.Exists(CurrentProcessId()));

  w.form->Cycle().RequestTicker();
  EXPECT_EQ(w.Status().note, "");
  EXPECT_NE(w.StatusText().find("\"note\":null"), std::string::npos) << w.StatusText();

  // A clean close takes this run's record along: the next start says nothing.
  w.form->Unload();
  EXPECT_FALSE(w.Exists(CurrentProcessId()));
  w.events.clear();
  w.Start();
  EXPECT_EQ(w.Count(kNotice), 1);
  EXPECT_EQ(w.Ids(), std::vector<SystemEvent>{SystemEvent::Started});
}

TEST(UnexpectedEnd, TheRecordIsRenewedByTheTimerNowAndThen) {
  EndWorld w;
  w.Start();
  auto seen = [&] {
    const auto r = ReadRunRecordJson(ReadFile(RunRecordPath(w.app.cfg.dataFolder, CurrentProcessId())));
    return r && r->lastSeen ? FormatUtcIso(*r->lastSeen) : std::string("none");
  };
  const std::string first = seen();
  w.clock.AdvanceSeconds(kRunRecordRefreshSeconds - 1);
  w.form->Tick();
  EXPECT_EQ(seen(), first);
  w.clock.AdvanceSeconds(1);
  w.form->Tick();
  EXPECT_NE(seen(), first);
}

// The stop the hang covered comes back with the window.
TEST(UnexpectedEnd, AHungWindowIsSaidOnceAndItsReturnPutsTheExportsStateBack) {
  EndWorld w;
  w.Start();
  w.app.cfg.tickerUrl = w.app.cfg.weekTickerUrl = "http://127.0.0.1:1/ticker";  // nothing listens
  w.form->Cycle().RequestTicker();
  ASSERT_EQ(w.Status().kind, StopKind::Service);
  w.events.clear();

  w.form->Tick();
  w.clock.AdvanceSeconds(119);
  EXPECT_FALSE(w.form->WindowWatchdog().Check());
  w.clock.AdvanceSeconds(1);
  EXPECT_TRUE(w.form->WindowWatchdog().Check());
  EXPECT_FALSE(w.form->WindowWatchdog().Check());

  const std::string said = "The window has not handled its timer for 120 s; it was waiting for its timer, no request running";
  EXPECT_EQ(w.Count(said), 1);
  ASSERT_EQ(w.Ids(), std::vector<SystemEvent>{SystemEvent::NotAnswering});
  EXPECT_EQ(w.events[0].second, said);
  const std::string text = w.StatusText();
  EXPECT_NE(text.find("\"state\":\"failing\",\"kind\":\"hang\",\"message\":\"the program does not answer: its window "
                      "has not handled its timer for 120 s; it was waiting for its timer, no request running\""),
            std::string::npos)
      << text;

  w.form->Tick();
  EXPECT_EQ(w.Count("The window answers again after 120 s"), 1);
  EXPECT_EQ(w.Ids(), (std::vector<SystemEvent>{SystemEvent::NotAnswering, SystemEvent::AnsweringAgain}));
  EXPECT_EQ(w.Status().kind, StopKind::Service);
  EXPECT_EQ(w.StatusText().find("hang"), std::string::npos) << w.StatusText();
}

}  // namespace
}  // namespace orvana::test
