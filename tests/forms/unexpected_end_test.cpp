// What the health says about a run that ended without its closing lines and
// about a window thread that stopped handling its timer: the log, the
// machine's log and status.json, on a pinned clock, with the watchdog looked
// at by the test instead of by its thread. And status.json as the one file
// of all the workstation's sessions: who runs, its heartbeat, and what it
// says after a time in which it could not be written.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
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
  // A field of status.json as written: "\"text\"", null, a number, a list.
  std::string Field(const std::string& name) {
    std::smatch m;
    const std::string text = StatusText();
    const std::regex re("\"" + name + R"(":("(?:[^"\\]|\\.)*"|null|true|false|-?\d+|\[[^\]]*\]|\{[^}]*\}))");
    return std::regex_search(text, m, re) ? m[1].str() : "missing";
  }
  // The process ids status.json lists as running sessions, in its order.
  // (Found without a regular expression: the list may be long, and the
  // library's matcher recurses once per character.)
  std::vector<uint32_t> SessionPids() {
    std::vector<uint32_t> pids;
    const std::string text = StatusText();
    const std::size_t begin = text.find("\"sessions\":[");
    const std::size_t end = text.find("],\"written\":", begin);
    if (begin == std::string::npos || end == std::string::npos) return {0};
    for (std::size_t at = text.find("\"pid\":", begin); at < end; at = text.find("\"pid\":", at + 1))
      pids.push_back(static_cast<uint32_t>(std::stoul(text.substr(at + 6, 10))));
    return pids;
  }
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

// Another session of the workstation (here another user's, whose record the
// test plants, as its process would) runs beside this one: both are listed,
// "running" follows the records and never turns false while one runs, and a
// record that is no record of this program is skipped with one line.
TEST(SharedStatus, EverySessionThatRunsIsListedAndTheLastCloseSaysNotRunning) {
  EndWorld w;
  const uint32_t me = CurrentProcessId();
  w.running = {4343, 4545, 4646};
  w.Plant("someone", 4343);
  test::WriteFile(RunRecordPath(w.app.cfg.dataFolder, 4545), "{\"user\":");          // cut short
  test::WriteFile(RunRecordPath(w.app.cfg.dataFolder, 4646), RunRecordJson({"someone", 4747}));  // another pid
  w.Plant("someone", 4848);  // ended: not listed, and another user's, so left alone
  w.Start();
  EXPECT_EQ(w.SessionPids(), (std::vector<uint32_t>{4343, me}));  // oldest start first
  EXPECT_NE(w.Field("sessions").find(R"({"user":"someone","pid":4343,"since":"2021-03-10T09:00:00Z","last_seen":"2021-03-10T11:55:00Z"})"),
            std::string::npos)
      << w.StatusText();
  EXPECT_EQ(w.Field("running"), "true");

  w.form->Cycle().RequestTicker();
  w.form->Cycle().RequestTicker();
  for (uint32_t pid : {4545u, 4646u})
    EXPECT_EQ(w.Count("Ignored " + RunRecordPath(w.app.cfg.dataFolder, pid) + ": it is no run record of this program"), 1);

  // The other session closes cleanly: its record goes, and with it its entry.
  RemoveRunRecord(w.app.cfg.dataFolder, 4343);
  w.running.erase(4343);
  w.form->Cycle().RequestTicker();
  EXPECT_EQ(w.SessionPids(), std::vector<uint32_t>{me});

  // It starts again; this one's close then leaves it listed, still running.
  w.Plant("someone", 4343);
  w.running.insert(4343);
  w.form->Unload();
  EXPECT_EQ(w.SessionPids(), std::vector<uint32_t>{4343});
  EXPECT_EQ(w.Field("running"), "true") << w.StatusText();
  // The last session closes: nobody runs any more.
  w.running.clear();
  w.Start();
  w.form->Unload();
  EXPECT_EQ(w.Field("sessions"), "[]");
  EXPECT_EQ(w.Field("running"), "false") << w.StatusText();
  EXPECT_EQ(w.Count("Failure In writing status.json"), 0);
}

// Records planted by the hundred, each with the longest user name of the
// worst characters to escape: the list stops at its limit and the file still
// reads back as a status file at the next start.
TEST(SharedStatus, PlantedRecordsCannotMakeTheFileUnreadable) {
  EndWorld w;
  const std::string user(256, '\x01');
  for (uint32_t pid = 5000; pid < 5000 + kMostListedSessions + 6; ++pid) {
    w.running.insert(pid);
    w.Plant(user, pid);
  }
  w.Start();
  EXPECT_EQ(w.SessionPids().size(), kMostListedSessions);
  EXPECT_GT(w.StatusText().size(), 64u * 1024);
  EXPECT_TRUE(ReadStatusFile(w.app.cfg.dataFolder).has_value());
}

// The session that exported last knows the workstation's exports; one whose
// requests were skipped meanwhile keeps its news when it writes.
TEST(SharedStatus, ANewerStatusOfAnotherSessionIsKeptByThisOnesHeartbeat) {
  EndWorld w;
  w.Start();
  w.form->Cycle().RequestTicker();
  const std::string mine = w.Field("last_request");
  ProgramStatus other;
  other.failing = true;
  other.kind = StopKind::Login;
  other.message = "login refused: the service refuses the login";
  other.failingSince = other.lastRequest = DateTime{2021, 3, 10, 12, 0, 30};
  other.consecutiveFailures = 2;
  std::string error;
  ASSERT_TRUE(ReplaceStatusFile(w.app.cfg.dataFolder, StatusJson(other), error)) << error;

  w.clock.AdvanceSeconds(StatusHeartbeatSeconds(w.app.cfg));
  w.form->Tick();
  EXPECT_EQ(w.Field("state"), "\"failing\"") << w.StatusText();
  EXPECT_EQ(w.Field("message"), "\"login refused: the service refuses the login\"");
  EXPECT_EQ(w.Field("last_request"), "\"2021-03-10T12:00:30Z\"");
  EXPECT_EQ(w.Field("written"), "\"2021-03-10T12:01:00Z\"");
  EXPECT_EQ(w.SessionPids(), std::vector<uint32_t>{CurrentProcessId()});
  ASSERT_EQ(mine, "\"2021-03-10T12:00:00Z\"");

  // A request still to come is no news: any user may write the file.
  other.lastRequest = other.failingSince = DateTime{2999, 1, 1, 0, 0, 0};
  ASSERT_TRUE(ReplaceStatusFile(w.app.cfg.dataFolder, StatusJson(other), error)) << error;
  w.clock.AdvanceSeconds(StatusHeartbeatSeconds(w.app.cfg));
  w.form->Tick();
  EXPECT_EQ(w.Field("state"), "\"working\"") << w.StatusText();
  EXPECT_EQ(w.Field("last_request"), mine);

  // News of this session's own, later than the other's, is its own again.
  other.lastRequest = other.failingSince = DateTime{2021, 3, 10, 12, 2, 30};
  ASSERT_TRUE(ReplaceStatusFile(w.app.cfg.dataFolder, StatusJson(other), error)) << error;
  w.clock.AdvanceSeconds(40 * 60);
  w.form->Cycle().RequestTicker();
  EXPECT_EQ(w.Field("state"), "\"working\"") << w.StatusText();
  EXPECT_EQ(w.Field("last_request"), "\"2021-03-10T12:42:00Z\"");
}

// Nothing happens for a long time: status.json is written all the same, once
// per request interval, or every 5 minutes without timed requests, so its
// "written" time alone tells IT that the program still runs.
TEST(SharedStatus, TheHeartbeatRewritesAnUnchangedStatus) {
  const struct {
    bool automatic;
    long long seconds;
  } cases[] = {{true, 60}, {false, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EndWorld w;
    w.Start();
    w.app.cfg.automaticRequests = c.automatic;
    ASSERT_EQ(StatusHeartbeatSeconds(w.app.cfg), c.seconds);
    const std::string first = w.Field("written");
    // The run record's own renewal may fall on the same tick.
    auto without = [&] {
      return std::regex_replace(w.StatusText(), std::regex(R"re("(written|last_seen)":"[^"]*")re"), "");
    };
    const std::string rest = without();
    w.clock.AdvanceSeconds(c.seconds - 1);
    w.form->Tick();
    EXPECT_EQ(w.Field("written"), first);
    w.clock.AdvanceSeconds(1);
    w.form->Tick();
    EXPECT_EQ(w.Field("written"), "\"" + FormatUtcIso(*ParseDateTime(GetUtcTimestamp(w.app))) + "\"");
    EXPECT_NE(w.Field("written"), first);
    EXPECT_EQ(without(), rest);  // nothing else changed
    EXPECT_TRUE(w.screen.notifications.empty());
  }
}

// The data folder read-only for a while (here for every user, root too: a
// read-only bind mount over it): status.json cannot be replaced, the tray
// says the stop meanwhile, and the first write that gets through says since
// when it could not be written, why, and the stop of that time.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::string& folder) : folder_(folder) {
    if (::geteuid() != 0) {
      ok_ = ::chmod(folder.c_str(), 0555) == 0;
      if (!ok_) why_ = std::strerror(errno);
      return;
    }
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      why_ = std::string("bind mount: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    ok_ = ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    if (!ok_) why_ = std::string("read-only remount: ") + std::strerror(errno);
  }
  ~ReadOnlyFolder() { Undo(); }
  void Undo() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    else if (ok_) ::chmod(folder_.c_str(), 0755);
    mounted_ = ok_ = false;
  }
  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }

 private:
  std::string folder_, why_;
  bool ok_ = false, mounted_ = false;
};

TEST(SharedStatus, AGapInWritingIsSaidByTheNextWriteThatGetsThrough) {
  EndWorld w;
  w.Start();
  const std::string urls[] = {w.app.cfg.tickerUrl, w.app.cfg.weekTickerUrl};
  const std::string before = w.StatusText();
  {
    ReadOnlyFolder readOnly(w.app.cfg.dataFolder);
    if (!readOnly.Ok()) GTEST_SKIP() << "cannot make the data folder read-only here: " << readOnly.Why();
    w.clock.AdvanceSeconds(60);  // 12:01
    w.app.cfg.tickerUrl = w.app.cfg.weekTickerUrl = "http://127.0.0.1:1/ticker";  // nothing listens
    w.form->Cycle().RequestTicker();
    EXPECT_EQ(w.StatusText(), before);
    // The tray shows the stop the file cannot.
    EXPECT_EQ(w.screen.trayLook, TrayLook::Warning);
    w.clock.AdvanceSeconds(StatusHeartbeatSeconds(w.app.cfg));
    w.form->Tick();
    EXPECT_EQ(w.StatusText(), before);
    readOnly.Undo();
  }
  EXPECT_LE(w.Count("Failure In writing status.json: "), 1);  // the log lives there too
  w.clock.AdvanceSeconds(StatusHeartbeatSeconds(w.app.cfg));  // 12:03
  w.form->Tick();
  EXPECT_EQ(w.Field("state"), "\"failing\"") << w.StatusText();
  const std::string gap = w.Field("unwritten");
  const std::string cause = ::geteuid() != 0 ? "Permission denied" : "Read-only file system";
  EXPECT_EQ(gap.rfind(R"({"since":"2021-03-10T12:01:00Z","until":"2021-03-10T12:03:00Z","cause":")", 0), 0u) << gap;
  EXPECT_NE(gap.find(cause), std::string::npos) << gap;
  EXPECT_NE(gap.find(R"("stop":"service not reachable: )"), std::string::npos) << gap;
  EXPECT_NE(gap.find(R"("stop_since":"2021-03-10T12:01:00Z"})"), std::string::npos) << gap;
  EXPECT_EQ(w.Count("status.json written again; it could not be written since 2021-03-10T12:01:00Z: "), 1);

  // Said until the next working request.
  w.form->Cycle().RequestTicker();
  EXPECT_NE(w.Field("unwritten"), "null");
  w.app.cfg.tickerUrl = urls[0];
  w.app.cfg.weekTickerUrl = urls[1];
  w.form->Cycle().RequestTicker();
  EXPECT_EQ(w.Field("state"), "\"working\"") << w.StatusText();
  EXPECT_EQ(w.Field("unwritten"), "null");
}

}  // namespace
}  // namespace orvana::test
