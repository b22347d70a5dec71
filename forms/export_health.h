#pragma once
// Whether exports work, and how the program says so when they stop: the tray
// icon and its tip, one notification (then a reminder at most every four
// hours, and one note on recovery), status.json for the practice's IT and
// the machine's own log. The skins only draw what this decides.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/app_context.h"
#include "app/system_log.h"
#include "forms/screen.h"
#include "sync/request_outcome.h"
#include "sync/run_record.h"
#include "sync/status_file.h"

namespace orvana {

class RecordStore;

// Failed requests in a row before the first notification: one blip stays quiet.
inline constexpr int kFailuresBeforeNotice = 2;
// The least time between two reminders while exports stay stopped.
inline constexpr long long kReminderSeconds = 4 * 60 * 60;

// How often status.json is written while nothing else makes it: once per
// request interval, and at least every 5 minutes (also without timed
// requests), so its "written" time is never older than that while the
// program runs.
inline constexpr long long kStatusHeartbeatSeconds = 300;
long long StatusHeartbeatSeconds(const RuntimeConfig& cfg);

// The kind of stop in plain English words, as the log, status.json and the
// machine's log say it.
std::string StopKindWords(StopKind kind);

class ExportHealth {
 public:
  ExportHealth(AppContext& app, RecordStore& store, Screen& screen);

  // The window has loaded: takes over what the last run left in status.json
  // (so a restart keeps "failing since"), sets the icon and reports the start.
  void Start();
  // After every timed and manual request.
  void OnRequestDone(const RequestOutcome& outcome);
  // A second line of the tip while an export runs ("12 of 400 recordings");
  // total 0 takes it away.
  void ShowProgress(std::size_t done, std::size_t total);
  // The window unloads: status.json says the program no longer runs, and
  // this run's record goes.
  void Stop();
  // Each tick of the window's timer: renews this run's last-seen time and
  // status.json now and then.
  void Heartbeat();

  // The watchdog found the window thread silent (called on its thread):
  // the log, status.json and the machine's log say so once.
  void OnWindowHung(const std::string& state, long long silentSeconds);
  // The window handles its timer again (on the window thread).
  void OnWindowAnswering(long long silentSeconds);

  // Says whether a process of this id still runs; tests replace it.
  std::function<bool(uint32_t)> processRuns;

  // The page that fixes what the last notification was about.
  Page NoticePage() const { return noticePage_; }
  const ProgramStatus& Status() const { return status_; }
  // Where the machine's log entries go; tests listen here.
  std::function<void(SystemEvent, const std::string&)> reportEvent = ReportSystemEvent;

 private:
  AppContext& app_;
  RecordStore& store_;
  Screen& screen_;
  ProgramStatus status_;
  bool started_ = false;
  bool notified_ = false;          // the first notice of this stop is out
  std::optional<DateTime> lastNotice_;  // UTC
  int caughtUp_ = 0;               // recordings stored since the stop began
  int heldBack_ = 0;               // recordings the last failed request held back
  std::string advice_;             // the stop's own advice, "" for the kind's
  std::string detail_;             // what the stop's request said about it
  Page noticePage_ = Page::DataView;
  std::string progress_;           // the tip's progress line, "" when no export runs
  bool exportingAfterStop_ = false;  // a request during a stop has exported; its end is not known yet

  DateTime UtcNow() const;
  void OnFailure(const RequestOutcome& outcome, const DateTime& now);
  void OnSuccess(const RequestOutcome& outcome);
  void OnElsewhere();
  void Notify(const std::string& title, const std::string& text, Page page, bool warning = true);
  std::string StopText() const;
  std::string Tip() const;
  void ShowLook();
  void Report(SystemEvent event, const std::string& text);
  void WriteStatus();
  void NoticeEndedRuns(const DateTime& now);
  void WriteRunRecord(const DateTime& now);
  // Writes `shown` with the hang's overlay, the sessions that run and the
  // time of writing; under fileMutex_.
  void WriteStatusFile(const ProgramStatus& shown);
  std::vector<RunRecord> Sessions(bool thisOneRuns);

  RunRecord run_;
  long long runWrittenAt_ = 0;  // steady seconds
  // status.json is written from the window thread and, for a hang, from the
  // watchdog's; these are what both need, under fileMutex_.
  std::mutex fileMutex_;
  std::string dataFolder_;
  ProgramStatus written_;  // the window thread's last status, as shown
  bool hung_ = false;
  std::string hangMessage_;
  std::optional<DateTime> hungSince_;
  RunRecord ownSession_;  // run_ as last written
  std::string lastText_;  // this session's last status.json
  std::set<std::string> unreadableSaid_;  // run records already logged as unreadable
  // status.json could not be replaced since gap_->since; once a write gets
  // through again the gap is said in the file until the next working request.
  std::optional<StatusGap> gap_;
  std::optional<StatusGap> shownGap_;
  std::atomic<long long> statusWrittenAt_{0};  // steady seconds of the last attempt
};

}  // namespace orvana
