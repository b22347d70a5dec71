#include "forms/export_health.h"

#include <cstdio>
#include <exception>
#include <limits>

#include "app/core_api.h"
#include "app/export_lock.h"
#include "app/folders.h"
#include "app/plain_file.h"
#include "app/session_identity.h"
#include "forms/main_form.h"
#include "store/record_store.h"

namespace orvana {
namespace {

long long SecondsOf(const DateTime& t) { return DayNumber(t) * 86400 + t.hour * 3600 + t.minute * 60 + t.second; }

// The tip and the notifications are read by the practice: German. The log,
// status.json and the machine's log, read by IT, keep their English words.
constexpr const char* kStoppedTitle = "OrvanaIF: Exporte angehalten";
constexpr const char* kStillStoppedTitle = "OrvanaIF: Exporte weiterhin angehalten";
constexpr const char* kRunningTitle = "OrvanaIF: Exporte laufen wieder";
constexpr const char* kRunningAgain = "Exporte laufen wieder";

SystemEvent FailingEvent(StopKind kind) {
  switch (kind) {
    case StopKind::Service: return SystemEvent::FailingService;
    case StopKind::Login: return SystemEvent::FailingLogin;
    case StopKind::Answer: return SystemEvent::FailingAnswer;
    case StopKind::Files: return SystemEvent::FailingFiles;
    case StopKind::Database:
    case StopKind::None: break;
  }
  return SystemEvent::FailingDatabase;
}

// What the user can do about each kind of stop.
std::string WhatToDo(StopKind kind) {
  switch (kind) {
    case StopKind::Service:
      return "Bitte die Internetverbindung dieses Computers prüfen; die Exporte laufen von selbst weiter, sobald "
             "der Dienst antwortet.";
    case StopKind::Login: return "Bitte die Anmeldung auf der Seite Settings prüfen.";
    case StopKind::Answer: return "Wenn das anhält, bitte die IT der Praxis informieren.";
    case StopKind::Files:
      return "Bitte auf der Seite Settings prüfen, ob der Ordner und seine Freigabe erreichbar sind und der "
             "Datenträger Platz hat.";
    case StopKind::Database:
      return "Bitte prüfen, ob der Datenträger dieses Computers Platz hat, und die IT der Praxis informieren.";
    case StopKind::None: break;
  }
  return {};
}

// The kind of stop as the tip and the notification say it.
std::string StopKindText(StopKind kind) {
  switch (kind) {
    case StopKind::Service: return "Dienst nicht erreichbar";
    case StopKind::Login: return "Anmeldung abgelehnt";
    case StopKind::Answer: return "Antwort unbrauchbar";
    case StopKind::Files: return "Dateien können nicht geschrieben werden";
    case StopKind::Database: return "Datenbankfehler";
    case StopKind::None: break;
  }
  return {};
}

std::string Recordings(int n) { return std::to_string(n) + (n == 1 ? " recording" : " recordings"); }
std::string Aufzeichnungen(long long n) { return std::to_string(n) + (n == 1 ? " Aufzeichnung" : " Aufzeichnungen"); }

// "10.03.2021 12:00", as the practice reads a date.
std::string GermanDateTime(const DateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", t.day, t.month, t.year, t.hour, t.minute);
  return text;
}

}  // namespace

long long StatusHeartbeatSeconds(const RuntimeConfig& cfg) {
  if (cfg.automaticRequests && cfg.requestIntervalSeconds > 0 && cfg.requestIntervalSeconds < kStatusHeartbeatSeconds)
    return cfg.requestIntervalSeconds;
  return kStatusHeartbeatSeconds;
}

std::string StopKindWords(StopKind kind) {
  switch (kind) {
    case StopKind::Service: return "service not reachable";
    case StopKind::Login: return "login refused";
    case StopKind::Answer: return "answer unusable";
    case StopKind::Files: return "files cannot be written";
    case StopKind::Database: return "database failure";
    case StopKind::None: break;
  }
  return {};
}

ExportHealth::ExportHealth(AppContext& app, RecordStore& store, Screen& screen)
    : app_(app), store_(store), screen_(screen) {
  processRuns = ProcessIsRunning;
}

DateTime ExportHealth::UtcNow() const {
  if (auto t = ParseDateTime(GetUtcTimestamp(app_))) return *t;
  return app_.clock.LocalNow();
}

void ExportHealth::Start() {
  try {
    std::string refused;
    if (auto earlier = ReadStatusFile(app_.cfg.dataFolder, &refused)) {
      status_ = *earlier;
      status_.message = earlier->failing ? status_.message : std::string();
      // Who exports elsewhere, and a gap in writing, are found anew.
      status_.exportsElsewhere.clear();
      status_.unwritten.reset();
      // No earlier run wrote a time still to come; such a time would stand
      // in the tip until the next working request.
      const DateTime now = UtcNow();
      for (auto* t : {&status_.failingSince, &status_.lastSuccess, &status_.lastRequest})
        if (*t && SecondsOf(**t) > SecondsOf(now)) *t = now;
    }
    if (!refused.empty()) app_.log.NoteRefused(StatusFilePath(app_.cfg.dataFolder), refused);
  } catch (const std::exception&) {
  }
  status_.running = true;
  started_ = true;
  ShowLook();
  std::string text = WindowCaption() + " started";
  if (status_.failing) text += "; exports stopped since " + FormatUtcIso(*status_.failingSince) + ": " + StopKindWords(status_.kind);
  Report(SystemEvent::Started, text);
  const DateTime now = UtcNow();
  NoticeEndedRuns(now);
  WriteRunRecord(now);
  WriteStatus();
}

// A record of this user's that a process left which no longer runs: that
// run never reached its closing lines. Another session's record, or one
// whose process runs, is not ours to judge.
void ExportHealth::NoticeEndedRuns(const DateTime& now) {
  try {
    run_.user = CurrentUserName();
    run_.pid = CurrentProcessId();
    run_.started = now;
    const std::vector<RunRecord> ended = TakeEndedRuns(app_.cfg.dataFolder, run_.user, run_.pid, processRuns);
    if (ended.empty()) return;
    const RunRecord& last = ended.back();
    const auto seen = last.lastSeen ? last.lastSeen : last.started;
    const std::string when = seen ? FormatUtcIso(*seen) : std::string("at an unknown time");
    const std::string text =
        "The previous run ended unexpectedly; last seen " + when + " (process " + std::to_string(last.pid) + ")";
    app_.WriteLog(text);
    status_.note = "the previous run ended unexpectedly; last seen " + when;
    Report(SystemEvent::EndedUnexpectedly, text);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In reading the run records: ") + e.what());
  }
}

void ExportHealth::WriteRunRecord(const DateTime& now) {
  runWrittenAt_ = app_.clock.SteadySeconds();
  if (run_.pid == 0) return;
  run_.lastSeen = now;
  {
    std::lock_guard<std::mutex> lock(fileMutex_);
    ownSession_ = run_;
  }
  std::string error;
  try {
    if (!orvana::WriteRunRecord(app_.cfg.dataFolder, run_, error)) app_.WriteLog("Failure In writing the run record: " + error);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In writing the run record: ") + e.what());
  }
}

// Nothing may change for hours (no recordings, no requests while another
// session exports, a long export): status.json is written all the same, so
// its age tells a running program from a dead one.
void ExportHealth::Heartbeat() {
  if (!started_) return;
  const long long now = app_.clock.SteadySeconds();
  if (now - runWrittenAt_ >= kRunRecordRefreshSeconds) WriteRunRecord(UtcNow());
  if (now - statusWrittenAt_ >= StatusHeartbeatSeconds(app_.cfg)) WriteStatus();
}

void ExportHealth::OnWindowHung(const std::string& state, long long silentSeconds) {
  const std::string text =
      "The window has not handled its timer for " + std::to_string(silentSeconds) + " s; it was " + state;
  app_.WriteLog(text);
  // No secret in these words, so they go out as they are: the settings
  // belong to the window thread. status.json last, as after a request.
  try {
    if (reportEvent) reportEvent(SystemEvent::NotAnswering, text);
  } catch (const std::exception&) {
  }
  const DateTime now = UtcNow();
  std::lock_guard<std::mutex> lock(fileMutex_);
  hung_ = true;
  hangMessage_ = "the program does not answer: its window has not handled its timer for " +
                 std::to_string(silentSeconds) + " s; it was " + state;
  hungSince_ = now;
  if (!dataFolder_.empty()) WriteStatusFile(written_);
}

void ExportHealth::OnWindowAnswering(long long silentSeconds) {
  {
    std::lock_guard<std::mutex> lock(fileMutex_);
    hung_ = false;
    hangMessage_.clear();
    hungSince_.reset();
  }
  const std::string text = "The window answers again after " + std::to_string(silentSeconds) + " s";
  app_.WriteLog(text);
  Report(SystemEvent::AnsweringAgain, text);
  WriteStatus();
}

void ExportHealth::OnRequestDone(const RequestOutcome& outcome) {
  const DateTime now = UtcNow();
  status_.lastRequest = now;
  status_.exportsElsewhere = outcome.exportsElsewhere;
  exportingAfterStop_ = false;
  if (outcome.kind != StopKind::None) OnFailure(outcome, now);
  else if (!outcome.exportsElsewhere.empty()) OnElsewhere();
  else OnSuccess(outcome);
  if (started_) ShowLook();
  WriteStatus();
}

void ExportHealth::OnFailure(const RequestOutcome& outcome, const DateTime& now) {
  const bool changed = !status_.failing || status_.kind != outcome.kind || advice_ != outcome.advice;
  if (!status_.failing) {
    status_.failingSince = now;
    caughtUp_ = 0;
  }
  status_.failing = true;
  status_.kind = outcome.kind;
  status_.message = StopKindWords(outcome.kind) + ": " + outcome.detail;
  detail_ = outcome.detail;
  // Saturates: a counter taken over from a planted status.json may already
  // stand at the largest value, and a wrapped one would never reach the
  // notice below again.
  if (status_.consecutiveFailures < std::numeric_limits<int>::max()) ++status_.consecutiveFailures;
  caughtUp_ += outcome.stored;
  heldBack_ = outcome.heldBack;
  advice_ = outcome.advice;
  if (changed) Report(FailingEvent(outcome.kind), "Exports have stopped: " + status_.message);

  // A stop with advice of its own is not fixed by the settings.
  const Page page = outcome.kind == StopKind::Login || (outcome.kind == StopKind::Files && outcome.advice.empty())
                        ? Page::Settings
                        : Page::DataView;
  if (!notified_ && status_.consecutiveFailures >= kFailuresBeforeNotice) {
    notified_ = true;
    lastNotice_ = now;
    Notify(kStoppedTitle, StopText(), page);
  } else if (notified_ && lastNotice_ && SecondsOf(now) - SecondsOf(*lastNotice_) >= kReminderSeconds) {
    lastNotice_ = now;
    Notify(kStillStoppedTitle, StopText(), page);
  }
}

void ExportHealth::OnSuccess(const RequestOutcome& outcome) {
  const bool wasFailing = status_.failing;
  status_.failing = false;
  status_.kind = StopKind::None;
  status_.message.clear();
  status_.failingSince.reset();
  status_.consecutiveFailures = 0;
  status_.lastSuccess = status_.lastRequest;
  status_.note.clear();
  heldBack_ = 0;
  advice_.clear();
  {
    // A gap in writing status.json has been said once a write got through.
    std::lock_guard<std::mutex> lock(fileMutex_);
    shownGap_.reset();
  }
  if (!wasFailing) return;
  caughtUp_ += outcome.stored;
  Report(SystemEvent::WorkingAgain, "Exports are running again; " + Recordings(caughtUp_) + " caught up");
  // A blip that never reached a notification ends as quietly as it began.
  if (notified_)
    Notify(kRunningTitle,
           std::string(kRunningAgain) + (caughtUp_ > 0 ? "; " + Aufzeichnungen(caughtUp_) + " nachgeholt." : "."),
           Page::DataView, false);
  notified_ = false;
  lastNotice_.reset();
  caughtUp_ = 0;
}

// Another workstation exports: this one's own health no longer matters, so
// a stop it had ends without a note (its exports are not "running again").
void ExportHealth::OnElsewhere() {
  status_.failing = false;
  status_.kind = StopKind::None;
  status_.message.clear();
  status_.failingSince.reset();
  status_.consecutiveFailures = 0;
  heldBack_ = 0;
  advice_.clear();
  notified_ = false;
  lastNotice_.reset();
  caughtUp_ = 0;
}

void ExportHealth::Stop() {
  if (!started_) return;
  started_ = false;
  status_.running = false;
  Report(SystemEvent::Closed, WindowCaption() + " closed");
  // The record goes first: the last status then lists only the sessions
  // that still run, and says "running" while any does.
  try {
    if (run_.pid != 0) RemoveRunRecord(app_.cfg.dataFolder, run_.pid);
  } catch (const std::exception&) {
  }
  WriteStatus();
}

// The stop's own words (`detail`, also in the log and status.json) follow
// the kind as they are.
std::string ExportHealth::StopText() const {
  std::string text = StopKindText(status_.kind);
  if (!detail_.empty()) text += " (" + ShowableText(app_.cfg, detail_) + ")";
  text += ".";
  if (heldBack_ > 0) text += " " + Aufzeichnungen(heldBack_) + (heldBack_ == 1 ? " wartet." : " warten.");
  return text + " " + (advice_.empty() ? WhatToDo(status_.kind) : advice_);
}

std::string ExportHealth::Tip() const {
  std::string tip = WindowCaption();
  if (status_.failing && exportingAfterStop_) {
    // A request after the stop is exporting: the stop is over as far as the
    // user can see, until the request's end says otherwise.
    tip += "\n" + std::string(kRunningAgain);
  } else if (status_.failing && status_.failingSince) {
    // The tip shows local time: the user compares it with the taskbar clock.
    const long long offsetMinutes = (SecondsOf(app_.clock.LocalNow()) - SecondsOf(UtcNow())) / 60;
    tip += "\nExporte angehalten seit " + GermanDateTime(AddMinutes(*status_.failingSince, offsetMinutes)) + ": " +
           StopKindText(status_.kind);
  } else if (!status_.exportsElsewhere.empty()) {
    tip += "\n" + ShowableText(app_.cfg, status_.exportsElsewhere);
  }
  if (!progress_.empty()) tip += "\n" + progress_;
  return tip;
}

void ExportHealth::ShowProgress(std::size_t done, std::size_t total) {
  // An answer may hold hundreds of thousands of elements (padding counts
  // too), and each new tip redraws the tray icon: a long export moves it once
  // per hundredth, a short one at every step, the first and last always.
  if (total > 0 && done > 1 && done < total && done * 100 / total == (done - 1) * 100 / total) return;
  std::string progress =
      total == 0 ? std::string() : std::to_string(done) + " von " + std::to_string(total) + " Aufzeichnungen";
  if (total > 0 && status_.failing) exportingAfterStop_ = true;
  if (progress == progress_) return;
  progress_ = std::move(progress);
  ShowLook();
}

void ExportHealth::ShowLook() {
  try {
    screen_.SetTrayLook(status_.failing ? TrayLook::Warning : TrayLook::Normal, Tip());
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In showing the tray icon's state: ") + e.what());
  }
}

void ExportHealth::Notify(const std::string& title, const std::string& text, Page page, bool warning) {
  noticePage_ = page;
  try {
    screen_.ShowNotification(title, text, warning);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In showing a notification: ") + e.what());
  }
}

void ExportHealth::Report(SystemEvent event, const std::string& text) {
  try {
    if (reportEvent) reportEvent(event, ShowableText(app_.cfg, text));
  } catch (const std::exception&) {
  }
}

void ExportHealth::WriteStatus() {
  try {
    const int64_t stored = store_.CountRecords();
    if (stored >= 0) status_.recordingsStored = stored;
    ProgramStatus shown = status_;
    shown.message = status_.failing                    ? ShowableText(app_.cfg, status_.message)
                    : !status_.exportsElsewhere.empty() ? ShowableText(app_.cfg, status_.exportsElsewhere)
                                                        : "exports are working";
    shown.note = ShowableText(app_.cfg, status_.note);
    std::lock_guard<std::mutex> lock(fileMutex_);
    dataFolder_ = app_.cfg.dataFolder;
    written_ = shown;
    WriteStatusFile(shown);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In writing status.json: ") + e.what());
  }
}

namespace {

bool Later(const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
  return a && (!b || SecondsOf(*a) > SecondsOf(*b));
}

// What another session wrote about the workstation's exports, when it knows
// more recent news than this one (it exported last; this one's requests were
// skipped meanwhile). The sessions, the time of writing and this session's
// own hang are not taken over.
void TakeExportsOf(const ProgramStatus& file, ProgramStatus& shown) {
  shown.failing = file.failing;
  shown.kind = file.kind;
  shown.message = file.message;
  shown.note = file.note;
  shown.failingSince = file.failingSince;
  shown.lastSuccess = file.lastSuccess;
  shown.lastRequest = file.lastRequest;
  shown.consecutiveFailures = file.consecutiveFailures;
  shown.recordingsStored = std::max(shown.recordingsStored, file.recordingsStored);
  shown.exportsElsewhere = file.exportsElsewhere;
  if (!shown.unwritten) shown.unwritten = file.unwritten;
  if (!shown.hung && file.hung) {
    shown.hung = true;
    shown.hangMessage = file.hangMessage;
    shown.hungSince = file.hungSince;
  }
}

}  // namespace

std::vector<RunRecord> ExportHealth::Sessions(bool thisOneRuns) {
  std::vector<std::string> unreadable;
  std::vector<RunRecord> live = LiveRunRecords(dataFolder_, processRuns, &unreadable);
  // Another user's file is no reason to stop writing: each is said once.
  for (const std::string& name : unreadable)
    if (unreadableSaid_.insert(name).second)
      app_.WriteLog("Ignored " + dataFolder_ + kPathSepStr + name + ": it is no run record of this program");
  bool listed = false;
  for (auto it = live.begin(); it != live.end();) {
    if (it->pid == ownSession_.pid && ownSession_.pid != 0) {
      // This process's record says only what this process wrote; left over
      // from a close, it is not listed.
      if (!thisOneRuns) {
        it = live.erase(it);
        continue;
      }
      listed = true;
    }
    ++it;
  }
  // This session runs even when its record could not be written.
  if (thisOneRuns && !listed && ownSession_.pid != 0 && live.size() < kMostListedSessions) live.push_back(ownSession_);
  return live;
}

void ExportHealth::WriteStatusFile(const ProgramStatus& status) {
  statusWrittenAt_ = app_.clock.SteadySeconds();
  try {
    ProgramStatus shown = status;
    shown.hung = hung_;
    shown.hangMessage = hangMessage_;
    shown.hungSince = hungSince_;
    shown.unwritten = gap_ ? gap_ : shownGap_;
    const DateTime now = UtcNow();
    try {
      // Only another session's text is news: this one's own last text may
      // carry a later time than now when the clock was put back. Any user
      // may write the file, so a request still to come is no news either:
      // it would hold this session's own news back for ever.
      std::string text, refused;
      if (ReadPlainFile(StatusFilePath(dataFolder_), kStatusFileLimit, text, refused) && text != lastText_)
        if (auto file = ReadStatusJson(text, true);
            file && Later(file->lastRequest, shown.lastRequest) && !Later(file->lastRequest, now))
          TakeExportsOf(*file, shown);
    } catch (const std::exception&) {
    }
    shown.sessions = Sessions(status.running);
    shown.running = status.running || !shown.sessions.empty();
    shown.written = now;
    if (gap_) {
      gap_->until = now;
      shown.unwritten = gap_;
    }
    std::string error;
    const std::string text = StatusJson(shown);
    if (!ReplaceStatusFile(dataFolder_, text, error)) {
      // Said once per gap; the file tells the rest once it can be written.
      if (!gap_) {
        app_.WriteLog("Failure In writing status.json: " + error);
        gap_ = StatusGap{now, now, error, {}, std::nullopt};
      }
      if (gap_->stop.empty() && (shown.failing || shown.hung)) {
        gap_->stop = shown.hung ? shown.hangMessage : shown.message;
        gap_->stopSince = shown.hung ? shown.hungSince : shown.failingSince;
      }
      return;
    }
    app_.log.NoteAccepted(StatusFilePath(dataFolder_));  // the rename replaced whatever stood there
    lastText_ = text;
    if (gap_) {
      app_.WriteLog("status.json written again; it could not be written since " + FormatUtcIso(gap_->since) + ": " +
                    gap_->cause);
      shownGap_ = gap_;
      gap_.reset();
    }
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In writing status.json: ") + e.what());
  }
}

}  // namespace orvana
