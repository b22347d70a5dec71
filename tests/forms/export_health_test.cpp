// The program's health as the user and IT see it: the tray icon and tip, the
// notifications and when they come, status.json and the machine's log, on a
// pinned clock against the stand-in service.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <tuple>

#include "form_fixture.h"
#include "app/export_lock.h"
#include "app/session_identity.h"
#include "formats/json.h"
#include "sync/request_cycle.h"
#include "sync/status_file.h"

namespace orvana::test {
namespace {

using C = ControlId;
using standin::Fault;
using standin::FaultSpec;
using standin::Route;

constexpr const char* kCaption = "OrvanaIF V1.0.2";

std::string Quoted(const std::string& text) { return "\"" + EncodeJsonText(text) + "\""; }

struct HealthWorld : FormWorld {
  std::vector<std::pair<SystemEvent, std::string>> events;

  HealthWorld() {
    Load();
    form->Health().reportEvent = [this](SystemEvent e, const std::string& text) { events.push_back({e, text}); };
  }
  // One timed request, then the clock moves on by `minutes`.
  void Request(int minutes = 10) {
    form->Cycle().RequestTicker();
    clock.AdvanceSeconds(minutes * 60LL);
  }
  ProgramStatus Status() {
    auto s = ReadStatusFile(app.cfg.dataFolder);
    EXPECT_TRUE(s.has_value());
    return s.value_or(ProgramStatus{});
  }
  // Nothing listens there: the connection is refused, as with a service that is down.
  void Unreachable() {
    saved = {app.cfg.tickerUrl, app.cfg.weekTickerUrl};
    app.cfg.tickerUrl = app.cfg.weekTickerUrl = "http://127.0.0.1:1/ticker";
  }
  void Reachable() { std::tie(app.cfg.tickerUrl, app.cfg.weekTickerUrl) = saved; }
  std::pair<std::string, std::string> saved;
  std::string StatusText() { return ReadFile(fs::path(app.cfg.dataFolder) / "status.json"); }
};

struct StopCase {
  const char* name;
  std::function<void(HealthWorld&)> breakIt;
  StopKind kind;
  const char* words;      // in the tip
  const char* advice;     // in the notification
  Page page;              // where a click on it leads
};

// Each kind of stop, made the way it happens in a practice.
const std::vector<StopCase>& StopCases() {
  static const std::vector<StopCase> cases = {
      {"service down", [](HealthWorld& w) { w.Unreachable(); }, StopKind::Service, "Dienst nicht erreichbar",
       "die Internetverbindung", Page::DataView},
      {"server error", [](HealthWorld& w) { w.server.SetFault(Route::Any, FaultSpec{.kind = Fault::Status, .status = 503}); },
       StopKind::Service, "Dienst nicht erreichbar", "die Internetverbindung", Page::DataView},
      {"HTTP 401", [](HealthWorld& w) { w.server.SetCredentials("other", "other", standin::kDefaultApiKey); },
       StopKind::Login, "Anmeldung abgelehnt",
       "Bitte die Anmeldung auf der Seite Settings prüfen.", Page::Settings},
      {"state 403", [](HealthWorld& w) { w.server.SetResult(403, "Forbidden"); }, StopKind::Login, "Anmeldung abgelehnt",
       "Bitte die Anmeldung auf der Seite Settings prüfen.", Page::Settings},
      {"garbage", [](HealthWorld& w) { w.server.SetFault(Route::Any, FaultSpec{.kind = Fault::Garbage}); },
       StopKind::Answer, "Antwort unbrauchbar", "die IT der Praxis", Page::DataView},
      {"state 500 in the answer", [](HealthWorld& w) { w.server.SetResult(500, "maintenance"); }, StopKind::Answer,
       "Antwort unbrauchbar", "die IT der Praxis", Page::DataView},
      {"link folder gone",
       [](HealthWorld& w) {
         w.server.AddGenerated({.count = 3});
         fs::remove_all(w.link);
       },
       StopKind::Files, "Dateien können nicht geschrieben werden", "the link folder", Page::Settings},
  };
  return cases;
}

TEST(ExportHealth, EachStopWarnsOnceAfterTwoFailedRequestsAndLeadsToItsFix) {
  for (const StopCase& c : StopCases()) {
    SCOPED_TRACE(c.name);
    HealthWorld w;
    EXPECT_EQ(w.screen.trayLook, TrayLook::Normal);
    EXPECT_EQ(w.screen.trayTip, kCaption);
    c.breakIt(w);

    w.Request();
    // The icon warns from the first failure; one blip notifies nobody.
    EXPECT_EQ(w.screen.trayLook, TrayLook::Warning);
    EXPECT_EQ(w.screen.trayTip, std::string(kCaption) + "\nExporte angehalten seit 10.03.2021 12:00: " + c.words);
    EXPECT_TRUE(w.screen.notifications.empty());
    ProgramStatus s = w.Status();
    EXPECT_TRUE(s.failing);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.consecutiveFailures, 1);

    w.Request();
    ASSERT_EQ(w.screen.notifications.size(), 1u);
    EXPECT_EQ(w.screen.notifications[0].title, "OrvanaIF: Exporte angehalten");
    EXPECT_NE(w.screen.notifications[0].text.find(c.advice), std::string::npos) << w.screen.notifications[0].text;
    EXPECT_EQ(w.Status().consecutiveFailures, 2);
    // Further failures within four hours stay quiet.
    w.Request();
    EXPECT_EQ(w.screen.notifications.size(), 1u);

    w.screen.windowVisible = false;
    w.form->OnNotificationClicked();
    EXPECT_TRUE(w.screen.windowVisible);
    EXPECT_EQ(w.screen[C::PageTabs].selection, static_cast<int>(c.page));
  }
}

TEST(ExportHealth, TheStatusLineKeepsItsTextWhileTheLoginIsRefusedByState) {
  HealthWorld w;
  w.server.SetResult(401, "Unauthorized");
  w.Request();
  EXPECT_EQ(w.Text(C::StatusLabel), "2021-03-10 12:00:00: 401, Unauthorized Request successful");
  EXPECT_EQ(w.screen[C::StatusLabel].tone, TextTone::Normal);
  EXPECT_EQ(w.Status().kind, StopKind::Login);
}

TEST(ExportHealth, TheTipCountsTheRecordingsOfAnExportWhileItRuns) {
  HealthWorld w;
  w.server.AddGenerated({.count = 3});
  w.screen.trayTips.clear();
  w.Request();
  const std::string c = kCaption;
  // The end of the request may set the same tip again; what counts is the sequence.
  auto& tips = w.screen.trayTips;
  tips.erase(std::unique(tips.begin(), tips.end()), tips.end());
  EXPECT_EQ(tips, (std::vector<std::string>{c + "\n1 von 3 Aufzeichnungen", c + "\n2 von 3 Aufzeichnungen",
                                                          c + "\n3 von 3 Aufzeichnungen", c}));
  EXPECT_EQ(w.screen.trayTip, kCaption);
}

TEST(ExportHealth, ABlipEndsQuietlyAndAWorkingRequestClearsEverything) {
  HealthWorld w;
  w.server.SetFault(Route::Any, FaultSpec{.kind = Fault::Garbage});
  w.Request();
  w.server.ClearFaults();
  w.Request();
  EXPECT_TRUE(w.screen.notifications.empty());
  EXPECT_EQ(w.screen.trayLook, TrayLook::Normal);
  EXPECT_EQ(w.screen.trayTip, kCaption);
  const ProgramStatus s = w.Status();
  EXPECT_FALSE(s.failing);
  EXPECT_EQ(s.consecutiveFailures, 0);
  EXPECT_FALSE(s.failingSince.has_value());
  ASSERT_TRUE(s.lastSuccess.has_value());
  EXPECT_EQ(FormatUtcIso(*s.lastSuccess), "2021-03-10T12:10:00Z");
}

// Another workstation exports: a state of its own in the tip and in
// status.json, no stop. A stop this one had ends without a note; its own
// next export puts the plain tip back.
TEST(ExportHealth, ExportsDoneByAnotherWorkstationAreAStateOfTheirOwnNotAStop) {
  HealthWorld w;
  w.Unreachable();
  w.Request();
  w.Request();
  ASSERT_EQ(w.screen.notifications.size(), 1u);
  w.Reachable();
  RequestOutcome elsewhere;
  elsewhere.exportsElsewhere = "Exports are done by workstation PC02 (last seen 2021-03-10T12:19:30Z)";
  w.form->Health().OnRequestDone(elsewhere);
  EXPECT_EQ(w.screen.notifications.size(), 1u);
  EXPECT_EQ(w.screen.trayLook, TrayLook::Normal);
  EXPECT_EQ(w.screen.trayTip, std::string(kCaption) + "\n" + elsewhere.exportsElsewhere);
  const std::string text = w.StatusText();
  EXPECT_NE(text.find("\"state\":\"elsewhere\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"message\":\"" + elsewhere.exportsElsewhere + "\""), std::string::npos) << text;
  EXPECT_FALSE(w.Status().failing);
  w.Request();
  EXPECT_EQ(w.screen.trayTip, kCaption);
  EXPECT_NE(w.StatusText().find("\"state\":\"working\""), std::string::npos);
  EXPECT_EQ(w.screen.notifications.size(), 1u);
}

// Requests every ten minutes through a whole day without the service, then
// it comes back with recordings to catch up.
TEST(ExportHealth, ADayLongOutageGivesOneNoticeRemindersEveryFourHoursAndOneRecoveryNote) {
  HealthWorld w;
  w.server.SetFault(Route::Any, FaultSpec{.kind = Fault::Status, .status = 502});
  std::vector<std::string> noticeTimes;
  for (int i = 0; i < 24 * 6; ++i) {
    const std::size_t before = w.screen.notifications.size();
    const std::string at = FormatIsoDateTime(w.clock.LocalNow()).substr(11, 5);
    w.Request();
    if (w.screen.notifications.size() > before) noticeTimes.push_back(at);
  }
  // 12:00 failed first; the second failure (12:10) notifies; then at most
  // one reminder per four hours.
  EXPECT_EQ(noticeTimes, (std::vector<std::string>{"12:10", "16:10", "20:10", "00:10", "04:10", "08:10"}));
  EXPECT_EQ(w.screen.notifications[1].title, "OrvanaIF: Exporte weiterhin angehalten");
  EXPECT_EQ(w.Status().consecutiveFailures, 144);

  w.server.ClearFaults();
  w.server.AddGenerated({.count = 5});
  w.Request();
  ASSERT_EQ(w.screen.notifications.size(), 7u);
  EXPECT_EQ(w.screen.notifications.back().title, "OrvanaIF: Exporte laufen wieder");
  EXPECT_EQ(w.screen.notifications.back().text, "Exporte laufen wieder; 5 Aufzeichnungen nachgeholt.");
  EXPECT_FALSE(w.screen.notifications.back().warning);
  w.Request();
  EXPECT_EQ(w.screen.notifications.size(), 7u);
  w.form->OnNotificationClicked();
  EXPECT_EQ(w.screen[C::PageTabs].selection, static_cast<int>(Page::DataView));
}

// The request that ends a stop exports what piled up: while it does, the
// tip says exports run again (not "stopped since" beside a count that
// grows), and the note counts what was caught up, or none when nothing was.
// The tip and the note are German; the machine's log and status.json stay
// English.
TEST(ExportHealth, ACatchUpAfterAStopSaysExportsRunAgainAndCountsWhatItStored) {
  struct Case {
    int waiting;
    const char* note;
  };
  for (const Case& c : {Case{3, "Exporte laufen wieder; 3 Aufzeichnungen nachgeholt."},
                        Case{1, "Exporte laufen wieder; 1 Aufzeichnung nachgeholt."},
                        Case{0, "Exporte laufen wieder."}}) {
    SCOPED_TRACE(c.waiting);
    HealthWorld w;
    w.Unreachable();
    w.Request();
    w.Request();
    ASSERT_EQ(w.screen.notifications.size(), 1u);
    EXPECT_EQ(w.screen.notifications[0].text,
              "Dienst nicht erreichbar (the service cannot be reached). Bitte die Internetverbindung dieses Computers "
              "prüfen; die Exporte laufen von selbst weiter, sobald der Dienst antwortet.");
    EXPECT_EQ(w.Status().message, "service not reachable: the service cannot be reached");

    w.Reachable();
    if (c.waiting > 0) w.server.AddGenerated({.count = c.waiting});
    w.screen.trayTips.clear();
    w.Request();
    const std::string caption = kCaption;
    auto& tips = w.screen.trayTips;
    tips.erase(std::unique(tips.begin(), tips.end()), tips.end());
    std::vector<std::string> expected;
    for (int i = 1; i <= c.waiting; ++i)
      expected.push_back(caption + "\nExporte laufen wieder\n" + std::to_string(i) + " von " +
                         std::to_string(c.waiting) + " Aufzeichnungen");
    // Between the export's end and the request's.
    if (c.waiting > 0) expected.push_back(caption + "\nExporte laufen wieder");
    expected.push_back(caption);
    EXPECT_EQ(tips, expected);

    ASSERT_EQ(w.screen.notifications.size(), 2u);
    EXPECT_EQ(w.screen.notifications[1].title, "OrvanaIF: Exporte laufen wieder");
    EXPECT_EQ(w.screen.notifications[1].text, c.note);
    EXPECT_EQ(w.events.back().second,
              "Exports are running again; " + std::to_string(c.waiting) +
                  (c.waiting == 1 ? " recording" : " recordings") + " caught up");
    EXPECT_NE(w.StatusText().find("\"message\":\"exports are working\""), std::string::npos) << w.StatusText();
  }
}

TEST(ExportHealth, TheMachinesLogHearsOnlyTheChanges) {
  HealthWorld w;
  w.Unreachable();
  w.Request();
  w.Request();
  w.Request();
  w.Reachable();
  w.Request();
  w.Request();
  w.form->Unload();
  std::vector<SystemEvent> ids;
  for (const auto& [id, text] : w.events) ids.push_back(id);
  // The start was reported before the test listened.
  EXPECT_EQ(ids, (std::vector<SystemEvent>{SystemEvent::FailingService, SystemEvent::WorkingAgain, SystemEvent::Closed}));
  EXPECT_EQ(w.events[0].second, "Exports have stopped: service not reachable: the service cannot be reached");
  EXPECT_EQ(w.events[1].second, "Exports are running again; 0 recordings caught up");
  EXPECT_FALSE(w.Status().running);
}

TEST(ExportHealth, TheCredentialCheckLeavesTheHealthAlone) {
  HealthWorld w;
  w.Unreachable();
  w.Request();
  w.Reachable();
  w.form->ValidateLogin();
  w.form->Cycle().WaitForRequest();
  EXPECT_TRUE(w.Status().failing);
  EXPECT_EQ(w.Status().consecutiveFailures, 1);
  EXPECT_EQ(w.screen.trayLook, TrayLook::Warning);
}

TEST(ExportHealth, StatusFileHoldsTheListedFieldsAndNoSecret) {
  HealthWorld w;
  // A link folder whose name carries the API key: the key must not be copied out.
  w.server.AddGenerated({.count = 2});
  const fs::path link = w.env.Root() / ("share-" + std::string(standin::kDefaultApiKey));
  w.app.cfg.linkFolder = link.string();
  w.Request();
  const std::string text = w.StatusText();
  EXPECT_EQ(text.find(standin::kDefaultApiKey), std::string::npos) << text;
  EXPECT_NE(text.find("***"), std::string::npos) << text;
  const std::string expected =
      R"({"program":"OrvanaIF","version":"1.0.2","state":"failing","kind":"files","message":"files cannot be written: the link folder )";
  EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
  EXPECT_NE(text.find(R"("failing_since":"2021-03-10T12:00:00Z","last_success":null,"last_request":"2021-03-10T12:00:00Z","consecutive_failures":1,"recordings_stored":0,"running":true,)"
                      R"("sessions":[{"user":)" + Quoted(CurrentUserName()) + R"(,"pid":)" +
                      std::to_string(CurrentProcessId()) +
                      R"(,"since":"2021-03-10T12:00:00Z","last_seen":"2021-03-10T12:00:00Z"}],)"
                      R"("written":"2021-03-10T12:00:00Z","unwritten":null})"),
            std::string::npos)
      << text;
  // The atomic replacement leaves no temporary file behind.
  EXPECT_FALSE(fs::exists(fs::path(w.app.cfg.dataFolder) / "status.json.~"));
}

TEST(ExportHealth, ARestartKeepsFailingSinceAndWarnsAtTheNextFailure) {
  HealthWorld w;
  w.Unreachable();
  w.Request(60);
  w.form->Unload();
  w.form.reset();
  w.screen = FakeScreen{};
  w.Load();
  // Still failing from before the restart: the icon warns at once.
  EXPECT_EQ(w.screen.trayLook, TrayLook::Warning);
  EXPECT_EQ(w.screen.trayTip, std::string(kCaption) + "\nExporte angehalten seit 10.03.2021 12:00: Dienst nicht erreichbar");
  w.Request();
  EXPECT_EQ(w.screen.notifications.size(), 1u);
  EXPECT_EQ(FormatUtcIso(*w.Status().failingSince), "2021-03-10T12:00:00Z");
}

// Any user of the workstation may write status.json. A counter planted at
// the largest value must neither wrap nor keep the notice from coming, and
// a time still to come is not taken over.
TEST(ExportHealth, APlantedStatusFileCannotSilenceTheNotice) {
  const std::string planted[] = {
      R"({"program":"OrvanaIF","state":"failing","kind":"service","message":"x","failing_since":"2026-12-13T07:15:00Z","consecutive_failures":2147483647})",
      R"({"program":"OrvanaIF","state":"working","kind":null,"consecutive_failures":2147483647})",
      R"({"program":"OrvanaIF","state":"failing","kind":"service","message":"x","failing_since":"2021-03-10T11:00:00Z","consecutive_failures":-2147483648})",
  };
  for (const std::string& text : planted) {
    SCOPED_TRACE(text);
    HealthWorld w;
    w.form->Unload();
    w.form.reset();
    WriteFile(fs::path(w.app.cfg.dataFolder) / "status.json", text);
    w.screen = FakeScreen{};
    w.Load();
    if (w.Status().failing)
      EXPECT_EQ(w.screen.trayTip, std::string(kCaption) + "\nExporte angehalten seit 10.03.2021 " +
                                      (text.find("2026") != std::string::npos ? "12:00" : "11:00") +
                                      ": Dienst nicht erreichbar");
    w.Unreachable();
    w.Request();
    w.Request();
    ASSERT_FALSE(w.screen.notifications.empty());
    EXPECT_EQ(w.screen.notifications[0].title, "OrvanaIF: Exporte angehalten");
    EXPECT_GE(w.Status().consecutiveFailures, 2);
  }
}

// Another process keeps the data folder's export lock (hung, or on purpose):
// while that is within what an export may take, the skipped requests say
// nothing; beyond it they are a stop like any other, and the machine's log
// names the process that holds the lock.
TEST(ExportHealth, AnExportLockHeldLongerThanAnyExportIsAStopNamingItsHolder) {
  HealthWorld w;
  w.server.AddGenerated({.count = 2});
  const std::string lockPath = w.app.cfg.dataFolder + "/" + kExportLockFileName;
  const std::string pid = std::to_string(CurrentProcessId());
  auto runToZero = [&] {
    for (int i = w.form->Cycle().CountdownSeconds(); i > 0; --i) w.form->Tick();
    w.form->Cycle().WaitForRequest();
  };
  {
    ExportLock other;
    ASSERT_EQ(other.TryTake(lockPath), ExportLock::Outcome::Taken);
    runToZero();
    w.clock.AdvanceSeconds(kExportLockHeldTooLongSeconds);
    runToZero();
    EXPECT_TRUE(w.server.Requests().empty());
    EXPECT_FALSE(w.Status().failing);
    EXPECT_EQ(w.screen.trayLook, TrayLook::Normal);
    EXPECT_TRUE(w.events.empty());

    w.clock.AdvanceSeconds(60);
    runToZero();
    EXPECT_TRUE(w.server.Requests().empty());
    const ProgramStatus s = w.Status();
    EXPECT_TRUE(s.failing);
    EXPECT_EQ(s.kind, StopKind::Files);
    const std::string detail =
        "process " + pid + " has held the data folder's export lock since 2021-03-10T12:00:00Z, longer than any export takes";
    EXPECT_EQ(s.message, "files cannot be written: " + detail);
    EXPECT_EQ(w.screen.trayLook, TrayLook::Warning);
    ASSERT_EQ(w.events.size(), 1u);
    EXPECT_EQ(w.events[0].first, SystemEvent::FailingFiles);
    EXPECT_EQ(w.events[0].second, "Exports have stopped: files cannot be written: " + detail);
    EXPECT_TRUE(w.LogHas("Exports stopped: " + detail + "; every request is skipped until it lets go."));

    w.clock.AdvanceSeconds(60);
    runToZero();
    EXPECT_EQ(w.Status().consecutiveFailures, 2);
    ASSERT_EQ(w.screen.notifications.size(), 1u);
    EXPECT_NE(w.screen.notifications[0].text.find("gibt sie nicht frei"), std::string::npos)
        << w.screen.notifications[0].text;
  }
  // Let go: the next request exports, and the stop is over.
  runToZero();
  EXPECT_FALSE(w.Status().failing);
  EXPECT_EQ(w.Status().recordingsStored, 2);
}

// A start that finds the lock already held: the holder's own time of taking
// it (the lock file's last change) counts, so the stop shows at once.
TEST(ExportHealth, ALockTakenLongBeforeThisStartIsAStopAtTheFirstRequest) {
  HealthWorld w;
  const std::string lockPath = w.app.cfg.dataFolder + "/" + kExportLockFileName;
  ExportLock other;
  ASSERT_EQ(other.TryTake(lockPath), ExportLock::Outcome::Taken);
  // 2021-03-10 12:00:00 UTC, the pinned clock, less the bound and a minute.
  const std::time_t taken = 1615377600 - kExportLockHeldTooLongSeconds - 60;
  const struct timespec times[2] = {{taken, 0}, {taken, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, lockPath.c_str(), times, 0), 0);
  for (int i = w.form->Cycle().CountdownSeconds(); i > 0; --i) w.form->Tick();
  w.form->Cycle().WaitForRequest();
  const ProgramStatus s = w.Status();
  EXPECT_TRUE(s.failing);
  EXPECT_NE(s.message.find("export lock since 2021-03-10T09:29:00Z"), std::string::npos) << s.message;
}

TEST(ExportHealth, AFailingNotificationDoesNotBreakTheRequest) {
  HealthWorld w;
  w.screen.broken.insert("ShowNotification");
  w.Unreachable();
  w.Request();
  w.Request();
  EXPECT_TRUE(w.LogHas("Failure In showing a notification: injected"));
  EXPECT_EQ(w.Status().consecutiveFailures, 2);
}

}  // namespace
}  // namespace orvana::test
