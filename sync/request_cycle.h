#pragma once
// The timed and the manual request: when to ask the service, which variant
// to ask for, and what the window shows afterwards.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/datetime.h"
#include "app/export_lock.h"
#include "app/workstation_claim.h"
#include "formats/json_value.h"
#include "service/service_client.h"
#include "sync/request_outcome.h"
#include "sync/request_view.h"
#include "sync/request_worker.h"

namespace orvana {

class RecordStore;
class ServiceClient;

// What a service answer says: result.state, result.msg and result.data.
struct AnswerReading {
  int16_t state = 0;
  std::string msg;
  CollectionPtr data;  // set only when result.data holds at least one element
};

// Reads an answer as received. The automatic request logs a parse failure;
// the manual one keeps the raw answer as msg when it is not a JSON tree.
// The recordings of a large answer wait in its text, which the reading's
// data then keeps alive.
AnswerReading ReadAnswer(AppContext& app, const std::shared_ptr<const std::string>& answer, bool manual);
inline AnswerReading ReadAnswer(AppContext& app, const std::string& answer, bool manual) {
  return ReadAnswer(app, std::make_shared<const std::string>(answer), manual);
}

// Number of calendar-day boundaries between two stamps ("2020-11-18 07:05:09");
// 0 when either cannot be read.
long long DayBoundariesBetween(const std::string& from, const std::string& to);

// Whether a request worked, judged from how its transfer ended and what its
// answer says; the export's own stops are added by the caller. The status
// line may call an answer with result.state 401 successful; this does not.
RequestOutcome JudgeAnswer(TransferEnd end, const AnswerReading& reading);

// How long another process may hold the data folder's export lock before
// the requests it makes this session skip count as a stop. One request of
// the holder fetches the ticker (at most kJsonDeadlineSeconds, 15 min) and
// then exports; no single PDF may take longer than kPdfDeadlineSeconds
// (2 h). The deadlines already cover the 60 s connect and 30 s stall
// limits on Linux; a further 15 min cover those on Windows (where the
// deadline starts after the connection), the file writes and the database,
// which have no deadline of their own. A holder past that is stuck, or
// moving hundreds of recordings at the slowest pace the limits allow;
// either way this session's exports have stopped for longer than a practice
// should wait unknowingly, and the stop ends at the next request that gets
// the lock.
inline constexpr long long kExportLockHeldTooLongSeconds = kJsonDeadlineSeconds + kPdfDeadlineSeconds + 15 * 60;

// Local time for the status line, "2020-11-18 07:05:09".
std::string StatusStamp(AppContext& app);

class RequestCycle {
 public:
  RequestCycle(AppContext& app, RecordStore& store, ServiceClient& client, RequestView& view,
               RequestGate& gate);

  // The timed and the manual request start their work on the worker thread
  // and return; what the window shows afterwards follows on the window
  // thread when the work is done.
  void Tick();
  void RequestChosenWeek();
  // "Validate": the typed login is stored and tried on the worker thread;
  // `shown` follows on the window thread with whether the service took it.
  // False when a request runs already.
  bool ValidateLogin(const std::string& username, const std::string& password,
                     std::function<void(bool valid)> shown = nullptr);
  // The automatic request's work, run here and now with the window's own
  // context (no lock, no countdown).
  void RequestTicker();
  // Window thread: waits for the request in flight, if any, and runs what it
  // left for the window. After a close request this is short: the transfers
  // are cut and the export stops after the recording in hand.
  void WaitForRequest() { worker_.Wait(); }
  // Window thread: a request started and its end not yet shown.
  bool Running() const { return worker_.Running(); }
  // Window thread: the timed request runs, up to its page refresh (its
  // message boxes were not asked for by the user).
  bool AutomaticRunning() const { return automaticRunning_; }
  // Window thread: runs what the request's worker left for the window.
  void RunPosted() { worker_.RunPosted(); }
  // Window thread, once no request runs (the clean close): removes this
  // workstation's markers from the shared folders, so another one takes
  // over at its next request.
  void ReleaseClaim();

  // Seconds until the next timed request.
  int16_t CountdownSeconds() const { return countdown_; }
  // Counts the configured interval again from its start.
  void RestartCountdown() { countdown_ = app_.cfg.requestIntervalSeconds; }
  void SetCountdownSeconds(int16_t seconds) { countdown_ = seconds; }
  // Called after each completed automatic request.
  std::function<void()> onAutomaticDone;
  // Called after every timed and manual request with what it came to.
  std::function<void(const RequestOutcome&)> onRequestDone;
  // Called on the window thread once a timed or manual request has ended.
  std::function<void()> onRequestEnded;

 private:
  // Where a request's work runs: the worker's context, store and client, and
  // how it reaches the window.
  struct Work {
    AppContext& app;
    RecordStore& store;
    ServiceClient& client;
    std::function<void(std::function<void()>)> toWindow;
  };

  AppContext& app_;
  RecordStore& store_;
  ServiceClient& client_;
  RequestView& view_;
  RequestGate& gate_;
  int16_t countdown_ = 0;
  // Touched only by the work of a request, one at a time.
  bool staleStagingSwept_ = false;
  // Worker only: the database file that start-up could not make has been
  // made since, and why the last try failed (said once).
  bool databaseMade_ = false;
  std::string databaseNotMadeSaid_;
  std::string lastLockError_;
  RequestWorker worker_;
  // While every request of this run finds the export lock held by the same
  // holder: since when (UTC) and by whom, and whether the stop was logged.
  // Touched only by the work of a request, like the two above.
  std::optional<DateTime> lockHeldSince_;
  uint32_t lockHolder_ = 0;
  bool lockStopLogged_ = false;
  bool automaticRunning_ = false;

  void RunAutomaticAtZero();
  void AutomaticDone();
  void RequestTicker(const Work& work);
  bool ChooseWeekTicker(const Work& work, bool& storeUnreadable);
  // Before a request asks the service: makes the database file that
  // start-up could not make, and opens it. False (a database stop noted in
  // `outcome`) when it cannot be used: nothing may then be fetched or
  // written, since no recording could be told stored.
  bool DatabaseReady(const Work& work, RequestOutcome& outcome);
  // Window thread: the settings as the request will use them, then its
  // work on the worker thread with the data folder's export lock in hand,
  // or `skipped` when another session holds it. A failure of either goes to
  // `failed` when given, else to the worker's own line. `done` follows on
  // the window thread after all the work queued for it.
  using LockedWork = std::function<void(const Work& work, ExportLock& lock)>;
  using SkippedWork = std::function<void(const Work& work)>;
  using FailedWork = std::function<void(const Work& work, const std::exception& e)>;
  // Another workstation exports (or this one never does): what to say.
  using ElsewhereWork = std::function<void(const Work& work, const std::string& text)>;
  void StartWork(std::function<void()> done, LockedWork locked, ElsewhereWork elsewhere, SkippedWork skipped = nullptr,
                 FailedWork failed = nullptr);
  // What both requests do with the lock in hand: ask the service, judge the
  // answer, export its recordings. The answer's text stays only when the
  // automatic request received nothing, for the failure's line.
  struct Asked {
    AnswerReading reading;
    std::shared_ptr<const std::string> answer;
  };
  Asked AskAndExport(const Work& work, const std::function<TextTransfer()>& ask, bool manual,
                     RequestOutcome& outcome);
  void ShowAnswerStatus(const Work& work, int16_t state, const std::string& msg, const char* handler,
                        const std::shared_ptr<RequestOutcome>& outcome);
  void ShowChosenWeekOutcome(const Work& work, const AnswerReading& reading,
                             const std::shared_ptr<RequestOutcome>& outcome);
  void ShowStatus(const Work& work, const std::string& text, StatusColour colour, const char* handler,
                  const std::shared_ptr<RequestOutcome>& outcome);
  void Report(const RequestOutcome& outcome);
  void Ended();
  // Takes the data folder's export lock; false (and it is logged) when
  // another session holds it.
  bool TakeExportLock(const Work& work, ExportLock& lock);
  // A skipped request: a stop once the holder has kept the lock too long.
  void NoteLockHeldElsewhere(const Work& work, const std::string& path);
  void SweepStaleStagingFiles(AppContext& app, bool previousHolderVanished);
  // Takes or renews this workstation's claim on the shared folders; false
  // with `elsewhere` set when another workstation exports (or this one is
  // set never to).
  bool TakeClaim(const Work& work, std::string& elsewhere);
  ClaimMarker OwnMarker(AppContext& app) const;

  // This workstation's claim on the records and the link folder. Touched by
  // the work of a request (and its renewals while it runs), then by the
  // close once none runs.
  const std::string machine_ = ThisMachineName();
  const std::string user_ = ThisUserName();
  WorkstationClaim claim_;
  std::string claimSaid_;          // the last holder logged ("" for this workstation)
  bool claimHeldSaid_ = false;     // "Exports are done by this workstation" said
  std::string lastClaimError_;
  std::vector<std::string> claimIgnoredSaid_;  // "path: why" already logged
};

}  // namespace orvana
