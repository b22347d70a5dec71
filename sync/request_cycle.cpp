#include "sync/request_cycle.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core_api.h"
#include "app/datetime.h"
#include "app/folders.h"
#include "app/free_memory.h"
#include "app/native_path.h"
#include "app/staging_names.h"
#include "formats/json.h"
#include "service/answer_log_text.h"
#include "service/service_client.h"
#include "service/service_text.h"
#include "store/record_store.h"
#include "sync/credential_check.h"
#include "sync/export_pipeline.h"
#include "sync/status_file.h"

namespace orvana {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> Path(const char* member) { return {"result", member}; }

constexpr const char* kInactive = "inactive, due to app settings.";
constexpr const char* kProcessingTick = "  -> processing request...";
constexpr const char* kProcessingButton = "-> processing request...";
constexpr const char* kStartRequest = "Start Request";
constexpr const char* kInvalidWeekLog = "Request (manually) refused: the chosen start is not a valid date and time";
constexpr const char* kInvalidWeekBox =
    "Das gewählte Startdatum ist ungültig. Bitte ein Datum wählen und die Anfrage erneut starten.";
// The handlers whose failures the log names.
constexpr const char* kAutomatic = "RequestAutomatic";
constexpr const char* kManual = "cmdRequest_Click";
constexpr const char* kAnotherSessionExports =
    "Another session is exporting into this data folder; this request is skipped.";

// result.state as a whole number: numbers round half to even, numeric texts
// are read as numbers, the JSON value true counts as -1 (as the service's
// older clients read it); anything else does not convert.
bool ToState(const JsonValue& v, int16_t& out) {
  try {
    if (v.IsNumber()) {
      out = v.AsNumber().ToInt16();
      return true;
    }
    if (v.IsBool()) {
      out = v.AsBool() ? -1 : 0;
      return true;
    }
    if (v.IsText()) {
      auto d = Decimal::TryParse(v.AsText());
      if (!d) return false;
      out = d->ToInt16();
      return true;
    }
  } catch (const std::exception&) {
  }
  return false;
}

// Renews the workstation's claim while a request's work runs: an export of
// hundreds of recordings may take far longer than the few intervals after
// which the other workstations would take over.
class ClaimKeeper {
 public:
  ClaimKeeper(std::function<void()> renew, std::chrono::seconds every) : renew_(std::move(renew)) {
    thread_ = std::thread([this, every] {
      std::unique_lock<std::mutex> hold(lock_);
      while (!wake_.wait_for(hold, every, [this] { return stop_; })) {
        hold.unlock();
        try {
          renew_();
        } catch (...) {
        }
        hold.lock();
      }
    });
  }
  ~ClaimKeeper() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  ClaimKeeper(const ClaimKeeper&) = delete;
  ClaimKeeper& operator=(const ClaimKeeper&) = delete;

 private:
  std::function<void()> renew_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// The folders a claim covers, in the order it is taken: the records folder,
// then the link folder unless both name one place.
std::vector<std::string> ClaimFolders(const RuntimeConfig& cfg) {
  std::vector<std::string> folders;
  if (!cfg.recordsFolder.empty()) folders.push_back(cfg.recordsFolder);
  if (!cfg.linkFolder.empty()) {
    std::error_code ec;
    const bool same = !folders.empty() &&
                      (folders[0] == cfg.linkFolder ||
                       std::filesystem::equivalent(IoPath(folders[0]), IoPath(cfg.linkFolder), ec));
    if (!same) folders.push_back(cfg.linkFolder);
  }
  return folders;
}

}  // namespace

const char* StopKindName(StopKind kind) {
  switch (kind) {
    case StopKind::Service: return "service";
    case StopKind::Login: return "login";
    case StopKind::Answer: return "answer";
    case StopKind::Files: return "files";
    case StopKind::Database: return "database";
    case StopKind::None: break;
  }
  return "";
}

RequestOutcome JudgeAnswer(TransferEnd end, const AnswerReading& reading) {
  RequestOutcome o;
  switch (end) {
    case TransferEnd::Unreached:
      NoteStop(o, StopKind::Service, "the service cannot be reached");
      return o;
    case TransferEnd::ServerError:
      NoteStop(o, StopKind::Service, "the service answers with a server error");
      return o;
    case TransferEnd::LoginRefused:
      NoteStop(o, StopKind::Login, "the service refuses the login");
      return o;
    default:
      break;
  }
  if (reading.state == 401 || reading.state == 403) {
    NoteStop(o, StopKind::Login, "the service refuses the login (state " + std::to_string(reading.state) + ")");
  } else if (reading.state == 0) {
    NoteStop(o, StopKind::Answer, "the service's answer cannot be used");
  } else if (reading.state >= 400) {
    NoteStop(o, StopKind::Answer, "the service answers with state " + std::to_string(reading.state));
  }
  return o;
}

std::string StatusStamp(AppContext& app) { return FormatIsoDateTime(app.clock.LocalNow()); }

long long DayBoundariesBetween(const std::string& from, const std::string& to) {
  auto a = ParseDateTime(from);
  auto b = ParseDateTime(to);
  if (!a || !b) return 0;
  return DayNumber(*b) - DayNumber(*a);
}

AnswerReading ReadAnswer(AppContext& app, const std::shared_ptr<const std::string>& answer, bool manual) {
  AnswerReading r;
  if (!answer || answer->empty()) return r;
  // Parsed as received: the parser reads both quote kinds, and turning
  // double quotes into apostrophes would cut every text holding one.
  JsonValue tree;
  try {
    // A large answer's recordings are parsed one by one as they are exported.
    tree = ParseAnswer(answer);
  } catch (const std::exception& e) {
    if (!manual) app.WriteLog("Request (automatic) failure in parsing Json: " + LoggableAnswer(app.cfg, e.what()));
    tree = JsonValue();
  }
  if (manual && !tree.IsContainer()) r.msg = *answer;
  if (!tree.IsDictionary()) return r;

  int16_t state = 0;
  if (ToState(GetDictItem(tree, Path("state")), state)) r.state = state;
  if (auto text = GetDictItem(tree, Path("msg")).TextForm()) r.msg = *text;
  JsonValue data = GetDictItem(tree, Path("data"));
  if (data.IsCollection() && data.AsCollection()->Count() >= 1) r.data = data.AsCollection();
  return r;
}

RequestCycle::RequestCycle(AppContext& app, RecordStore& store, ServiceClient& client, RequestView& view,
                           RequestGate& gate)
    : app_(app), store_(store), client_(client), view_(view), gate_(gate), worker_(app, client, view) {}

bool RequestCycle::ValidateLogin(const std::string& username, const std::string& password,
                                 std::function<void(bool valid)> shown) {
  return StartCredentialCheck(app_, worker_, view_, gate_, username, password,
                              [this, shown = std::move(shown)](bool valid) {
                                if (shown) shown(valid);
                                Ended();
                              });
}

void RequestCycle::Tick() {
  // A tick that arrives while a request runs must not start another one;
  // the running request resets the countdown when it ends.
  if (gate_.Busy() || app_.closing.Requested()) return;
  try {
    if (!app_.cfg.automaticRequests || app_.cfg.requestIntervalSeconds < 1) {
      view_.SetCountdownText(kInactive);
      return;
    }
    countdown_ = static_cast<int16_t>(countdown_ - 1);
    // At zero the countdown text follows when the request has ended.
    if (countdown_ < 1) RunAutomaticAtZero();
    else view_.SetCountdownText(std::to_string(countdown_));
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In Timer1_Timer: ") + e.what());
  }
}

void RequestCycle::RunAutomaticAtZero() {
  gate_.Take();
  automaticRunning_ = true;
  try {
    view_.SetCountdownText(kProcessingTick);
    StartWork([this] { AutomaticDone(); }, [this](const Work& work, ExportLock&) { RequestTicker(work); },
              [this](const Work& work, const std::string& text) {
                auto outcome = std::make_shared<RequestOutcome>();
                outcome->exportsElsewhere = text;
                ShowStatus(work, StatusStamp(work.app) + ": " + text, StatusColour::Black, kAutomatic, outcome);
                work.toWindow([this, outcome] { Report(*outcome); });
              });
  } catch (...) {
    automaticRunning_ = false;
    gate_.Release();
    throw;
  }
}

void RequestCycle::AutomaticDone() {
  try {
    try {
      view_.ShowRecordsPage(view_.ScrollValue());
    } catch (...) {
      automaticRunning_ = false;
      gate_.Release();
      throw;
    }
    automaticRunning_ = false;
    gate_.Release();
    ReturnFreeMemory();
    RestartCountdown();
    if (onAutomaticDone) onAutomaticDone();
    view_.SetCountdownText(std::to_string(countdown_));
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In Timer1_Timer: ") + e.what());
  }
  Ended();
}

void RequestCycle::Ended() {
  if (!onRequestEnded) return;
  try {
    onRequestEnded();
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In reporting the request: ") + e.what());
  }
}

void RequestCycle::StartWork(std::function<void()> done, LockedWork locked, ElsewhereWork elsewhere,
                             SkippedWork skipped, FailedWork failed) {
  try {
    RefreshRuntimeConfig(app_);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In RefreshRuntimeConfig: ") + e.what());
  }
  view_.ShowSettingsValues(app_.cfg.recordsFolder, app_.cfg.linkFolder, app_.cfg.exportMode);
  worker_.Start(
      [this, locked = std::move(locked), elsewhere = std::move(elsewhere), skipped = std::move(skipped),
       failed = std::move(failed)](AppContext& app, RecordStore& store, ServiceClient& client) {
        const Work work{app, store, client, [this](std::function<void()> fn) { worker_.Post(std::move(fn)); }};
        try {
          // The workstation first, then the session: the claim decides
          // which machine exports, the lock which of its sessions.
          std::string exporter;
          if (!TakeClaim(work, exporter)) {
            elsewhere(work, exporter);
            return;
          }
          // Renewed at least once per interval while the work runs (with no
          // interval, well within the fresh time of the others).
          const int interval = app.cfg.automaticRequests ? app.cfg.requestIntervalSeconds : 0;
          const std::chrono::seconds every(interval > 0 ? interval : kClaimFloorSeconds / 3);
          // Released when the work ends at the latest: nothing on this
          // thread waits for the user, and the next request takes the lock
          // afresh. Taken before the renewals start: its sweep removes the
          // marker's temporaries of this process too (a process id used
          // again), and none of ours may be in the middle of being written.
          ExportLock lock;
          const bool lockTaken = TakeExportLock(work, lock);
          std::optional<ClaimKeeper> keeper;
          if (claim_.Holding())
            keeper.emplace([this, &app] { claim_.Renew(OwnMarker(app)); }, every);
          if (lockTaken) locked(work, lock);
          else if (skipped) skipped(work);
        } catch (const std::exception& e) {
          if (!failed) throw;
          failed(work, e);
        }
      },
      std::move(done));
}

ClaimMarker RequestCycle::OwnMarker(AppContext& app) const {
  ClaimMarker m;
  m.machine = machine_;
  m.user = user_;
  m.version = kAppVersion;
  m.intervalSeconds = app.cfg.automaticRequests ? app.cfg.requestIntervalSeconds : 0;
  if (auto now = ParseDateTime(GetUtcTimestamp(app))) m.renewedUtc = *now;
  return m;
}

bool RequestCycle::TakeClaim(const Work& work, std::string& elsewhere) {
  AppContext& app = work.app;
  const ExportingWorkstation mode = app.cfg.exportingWorkstation;
  if (mode == ExportingWorkstation::Never) {
    elsewhere = "Exports are done by another workstation; this one is set never to export";
    if (claimSaid_ != elsewhere) app.WriteLog(elsewhere + " (ExportingWorkstation is \"never\").");
    claimSaid_ = elsewhere;
    claimHeldSaid_ = false;
    return false;
  }
  const std::vector<std::string> folders = ClaimFolders(app.cfg);
  if (folders.empty()) return true;
  const ClaimMarker mine = OwnMarker(app);
  const ClaimOutcome taken = claim_.Take(folders, mode, mine, mine.renewedUtc);
  for (const auto& [path, why] : taken.ignored) {
    // Said once per marker and reason, not at every request.
    const std::string said = path + ": " + why;
    if (std::find(claimIgnoredSaid_.begin(), claimIgnoredSaid_.end(), said) != claimIgnoredSaid_.end()) continue;
    claimIgnoredSaid_.push_back(said);
    app.WriteLog("Ignored the exporting workstation's marker " + path + ": " + why + "; it counts as stale.");
  }
  for (const auto& [path, what] : taken.refused) app.log.NoteRefused(path, what);
  switch (taken.kind) {
    case ClaimOutcome::Elsewhere:
      elsewhere = "Exports are done by workstation " + taken.holder.machine + " (last seen " +
                  ClaimTimeText(taken.holder.renewedUtc) + ")";
      // Said once per holder; its renewals change only the time.
      if (claimSaid_ != taken.holder.machine) app.WriteLog(elsewhere);
      claimSaid_ = taken.holder.machine;
      claimHeldSaid_ = false;
      return false;
    case ClaimOutcome::Busy:
      // Settled by the next request; nothing to log.
      elsewhere = "Another workstation is taking over the exports";
      return false;
    case ClaimOutcome::Failed:
      // A shared folder this workstation cannot write to must not stop its
      // exports: the export reports the folder itself. Said once.
      if (taken.error != lastClaimError_) app.WriteLog("Failure In claiming the exports: " + taken.error);
      lastClaimError_ = taken.error;
      return true;
    case ClaimOutcome::Held:
      break;
  }
  lastClaimError_.clear();
  for (const std::string& folder : folders) app.log.NoteAccepted(folder + kPathSepStr + kClaimFileName);
  if (!claimHeldSaid_) {
    app.WriteLog("Exports are done by this workstation (" + machine_ + ")");
    claimHeldSaid_ = true;
    claimSaid_.clear();
  }
  return true;
}

void RequestCycle::ReleaseClaim() {
  try {
    claim_.Release(machine_);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In releasing the exports' claim: ") + e.what());
  }
}

bool RequestCycle::TakeExportLock(const Work& work, ExportLock& lock) {
  // Without a data folder there is no database either; the request runs as
  // it always did and reports its own failures.
  if (work.app.cfg.dataFolder.empty()) return true;
  const std::string path = work.app.cfg.dataFolder + kPathSepStr + kExportLockFileName;
  const ExportLock::Outcome taken = lock.TryTake(path);
  // Something else in the lock file's place (another user's link, a FIFO) is
  // said once and makes every request a stop until it is gone.
  if (lock.Refused().empty()) work.app.log.NoteAccepted(path);
  else work.app.log.NoteRefused(path, lock.Refused());
  if (taken != ExportLock::Outcome::HeldElsewhere) lockHeldSince_.reset();
  switch (taken) {
    case ExportLock::Outcome::Taken:
      lastLockError_.clear();
      SweepStaleStagingFiles(work.app, lock.PreviousHolderVanished());
      return true;
    case ExportLock::Outcome::HeldElsewhere:
      work.app.WriteLog(kAnotherSessionExports);
      NoteLockHeldElsewhere(work, path);
      return false;
    case ExportLock::Outcome::Failed:
      // A lock file nobody can open must not stop the export of this
      // workstation's only session; the database reports real trouble. Said
      // once, not at every request (a refused file is said by the log).
      if (lock.Error() != lastLockError_ && lock.Refused().empty())
        work.app.WriteLog("Failure In ExportLock: " + lock.Error());
      lastLockError_ = lock.Error();
      return true;
  }
  return true;
}

// Another session's export normally ends well within the bound, and the
// skipped request says nothing about this workstation. A holder that never
// lets go (hung, or holding it on purpose) stops every export of this
// session, so that is reported like any other stop, naming the holder.
// Since when: the earlier of the holder's own taking time (the lock file's
// last change; a time still to come is not believed) and the first of this
// run's requests that found the same holder in the way, which no one but
// this process can move.
void RequestCycle::NoteLockHeldElsewhere(const Work& work, const std::string& path) {
  try {
    const auto now = ParseDateTime(GetUtcTimestamp(work.app));
    if (!now) return;
    const ExportLockHolder holder = ReadExportLockHolder(path);
    if (!lockHeldSince_ || holder.pid != lockHolder_) {
      lockHeldSince_ = *now;
      lockHolder_ = holder.pid;
      lockStopLogged_ = false;
    }
    const auto seconds = [](const DateTime& t) {
      return DayNumber(t) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    };
    DateTime since = *lockHeldSince_;
    if (holder.takenAtUtc && seconds(*holder.takenAtUtc) <= seconds(*now) &&
        seconds(*holder.takenAtUtc) < seconds(since))
      since = *holder.takenAtUtc;
    if (seconds(*now) - seconds(since) <= kExportLockHeldTooLongSeconds) return;

    const std::string holderName = holder.pid ? "process " + std::to_string(holder.pid) : "another process";
    RequestOutcome outcome;
    NoteStop(outcome, StopKind::Files,
             holderName + " has held the data folder's export lock since " + FormatUtcIso(since) +
                 ", longer than any export takes");
    outcome.advice =
        "Das Programm, das die Exportsperre hält, gibt sie nicht frei; es zu beenden oder den Computer neu zu "
        "starten gibt sie frei. Wenn das wiederkommt, bitte die IT der Praxis informieren.";
    if (!lockStopLogged_) {
      work.app.WriteLog("Exports stopped: " + outcome.detail + "; every request is skipped until it lets go.");
      lockStopLogged_ = true;
    }
    work.toWindow([this, outcome] { Report(outcome); });
  } catch (const std::exception& e) {
    work.app.WriteLog(std::string("Failure In ExportLock: ") + e.what());
  }
}

// A process that died in the middle of an export (or of any write before
// this one started) left its staging files behind; nobody else will ever
// rename them. Looked for once per run and after every holder that vanished,
// not at every request: the folders may hold many thousands of files.
void RequestCycle::SweepStaleStagingFiles(AppContext& app, bool previousHolderVanished) {
  // What this process could not remove when a rename failed is few files,
  // known by name: tried at every request.
  try {
    RemoveLeftStagingFiles();
  } catch (const std::exception& e) {
    app.WriteLog(std::string("Failure In RemoveStaleStagingFiles: ") + e.what());
  }
  if (staleStagingSwept_ && !previousHolderVanished) return;
  staleStagingSwept_ = true;
  try {
    if (!app.cfg.pdfFolder.empty())
      RemoveStaleStagingFiles(app.cfg.pdfFolder, kDownloadStagingPrefix, kDownloadStagingSuffix);
    if (!app.cfg.linkFolder.empty()) RemoveStaleStagingFiles(app.cfg.linkFolder, "", kExportStagingSuffix);
    // status.json is staged in the data folder under the same kind of name.
    RemoveStaleStagingFiles(app.cfg.dataFolder, "", kExportStagingSuffix);
    // The marker's temporaries of a process killed before its rename.
    for (const std::string& folder : ClaimFolders(app.cfg))
      RemoveStaleStagingFiles(folder, kClaimTemporaryPrefix, kClaimTemporarySuffix);
  } catch (const std::exception& e) {
    app.WriteLog(std::string("Failure In RemoveStaleStagingFiles: ") + e.what());
  }
}

bool RequestCycle::DatabaseReady(const Work& work, RequestOutcome& outcome) {
  AppContext& app = work.app;
  if (app.cfg.databaseNotMade && !databaseMade_ && !app.cfg.databaseFile.empty()) {
    const std::string error = CopyDatabaseTemplate(app, CheckDatabaseCopy);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(NativePath(app.cfg.databaseFile), ec))) {
      databaseMade_ = true;
      databaseNotMadeSaid_.clear();
      app.WriteLog("DB-File created: " + app.cfg.databaseFile);
    } else {
      // Tried at every request while the folder stays unusable; said again
      // only when the reason changes.
      const std::string why = error.empty() ? std::string("file not found") : error;
      if (why != databaseNotMadeSaid_) app.WriteLog("DB-File creation FAILED: " + why + ", " + app.cfg.databaseFile);
      databaseNotMadeSaid_ = why;
    }
  }
  if (work.store.OpenWriteConnection()) {
    work.store.CloseWriteConnection();
    return true;
  }
  const std::string& cause = work.store.OpenFailureCause();
  NoteStop(outcome, StopKind::Database,
           cause.empty() ? std::string("the database cannot be opened") : "the database cannot be opened: " + cause);
  return false;
}

bool RequestCycle::ChooseWeekTicker(const Work& work, bool& storeUnreadable) {
  std::string now = GetUtcTimestamp(work.app);
  storeUnreadable = !work.store.OpenReadConnection();
  bool week = true;
  int32_t maxId = work.store.GetMaxRecordId();
  if (maxId < 0) storeUnreadable = true;
  if (maxId >= 1) week = DayBoundariesBetween(work.store.GetTsRequestById(maxId), now) >= 1;
  work.store.CloseReadConnection();
  return week;
}

RequestCycle::Asked RequestCycle::AskAndExport(const Work& work, const std::function<TextTransfer()>& ask,
                                               bool manual, RequestOutcome& outcome) {
  Asked asked;
  const TextTransfer transfer = ask();
  // Without an answer, the reason stands where the answer would: the
  // status line and the log quote it.
  asked.answer = std::make_shared<const std::string>(transfer.Shown());
  asked.reading = ReadAnswer(work.app, asked.answer, manual);
  outcome = JudgeAnswer(transfer.end, asked.reading);
  // The automatic request quotes the text again when nothing was received
  // (the manual one its message); otherwise its memory goes back before the
  // export, which may run for long, unless the recordings of a large answer
  // wait in it.
  if (manual || asked.reading.state != 0) asked.answer.reset();
  if (!asked.reading.data) return asked;
  try {
    const RequestOutcome exported = ExportRecordings(work.app, work.store, work.client, asked.reading.data);
    outcome.stored += exported.stored;
    outcome.heldBack += exported.heldBack;
    NoteStop(outcome, exported.kind, exported.detail);
  } catch (const std::exception& e) {
    work.app.WriteLog(std::string("Failure In WriteIniAndDB: ") + e.what());
  }
  return asked;
}

// The automatic request's failure line names no message.
void RequestCycle::ShowAnswerStatus(const Work& work, int16_t state, const std::string& msg, const char* handler,
                                    const std::shared_ptr<RequestOutcome>& outcome) {
  const std::string stamp = StatusStamp(work.app) + ": ";
  if (state != 0) {
    ShowStatus(work, stamp + std::to_string(state) + ", " + msg + " Request successful", StatusColour::Black, handler,
               outcome);
  } else {
    ShowStatus(work, stamp + msg + " Request failure, no data received.", StatusColour::Red, handler, outcome);
  }
}

// A status line the window cannot show is logged under the handler of the
// request and counts as a failure inside the program.
void RequestCycle::ShowStatus(const Work& work, const std::string& text, StatusColour colour, const char* handler,
                              const std::shared_ptr<RequestOutcome>& outcome) {
  work.toWindow([this, text, colour, handler, outcome] {
    try {
      view_.SetStatus(text, colour);
    } catch (const std::exception& e) {
      app_.WriteLog(std::string("Failure In ") + handler + ": " + e.what());
      NoteStop(*outcome, StopKind::Answer, "the request failed inside the program");
    }
  });
}

// A listener that fails must not turn a finished request into a failed one.
void RequestCycle::Report(const RequestOutcome& outcome) {
  if (!onRequestDone) return;
  // A request cut short by the program's own close failed for no fault of
  // the service, the login or the folders: the health keeps what the last
  // whole request said, and the close follows.
  if (app_.closing.Requested() && outcome.kind != StopKind::None) return;
  try {
    // A file of the data folder refused as not the program's own (a link in
    // place of the log or the lock) holds no export back, but it stops the
    // request's health, so the practice's IT hears of it.
    RequestOutcome judged = outcome;
    const std::string refused = app_.log.RefusedFiles();
    if (!refused.empty()) NoteStop(judged, StopKind::Files, refused);
    onRequestDone(judged);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In reporting the request: ") + e.what());
  }
}

void RequestCycle::RequestTicker() {
  RequestTicker(Work{app_, store_, client_, [](std::function<void()> fn) { fn(); }});
}

void RequestCycle::RequestTicker(const Work& work) {
  AppContext& app = work.app;
  // Shared with what the window thread does with it.
  const auto shared = std::make_shared<RequestOutcome>();
  RequestOutcome& outcome = *shared;
  try {
    if (!DatabaseReady(work, outcome)) {
      work.toWindow([this, shared] { Report(*shared); });
      return;
    }
    bool storeUnreadable = false;
    const bool week = ChooseWeekTicker(work, storeUnreadable);
    const Asked asked = AskAndExport(
        work, [&] { return work.client.FetchTicker(week); }, false, outcome);
    const AnswerReading& r = asked.reading;
    if (storeUnreadable) NoteStop(outcome, StopKind::Database, "the database cannot be read");
    ShowAnswerStatus(work, r.state, r.state != 0 ? r.msg : std::string(), kAutomatic, shared);
    if (r.state == 0)
      app.WriteLog("Request (automatic) failure, no data received: " + LoggableAnswer(app.cfg, *asked.answer));
  } catch (const std::exception& e) {
    app.WriteLog(std::string("Failure In RequestAutomatic: ") + e.what());
    NoteStop(outcome, StopKind::Answer, "the request failed inside the program");
  }
  work.toWindow([this, shared] { Report(*shared); });
}

void RequestCycle::RequestChosenWeek() {
  if (gate_.Busy() || app_.closing.Requested()) return;
  gate_.Take();
  try {
    view_.SetTimerEnabled(false);
  } catch (...) {
    gate_.Release();
    throw;
  }
  // What the work came to, handed to the window thread with its end.
  struct Result {
    std::shared_ptr<RequestOutcome> outcome = std::make_shared<RequestOutcome>();
    // A request skipped for another session's export says nothing about
    // this workstation's health, unless the holder keeps the lock far too
    // long (TakeExportLock reports that itself).
    bool reported = false;
  };
  auto result = std::make_shared<Result>();
  const auto finish = [this, result](bool showPage) {
    try {
      if (showPage) view_.ShowRecordsPage(view_.ScrollValue());
      if (showPage) view_.SetPageLabel("Page " + std::to_string(view_.ScrollValue()) + " of " +
                         std::to_string(view_.ScrollMax()));
    } catch (const std::exception& e) {
      app_.WriteLog(std::string("Failure In cmdRequest_Click: ") + e.what());
      NoteStop(*result->outcome, StopKind::Answer, "the request failed inside the program");
      result->reported = true;
    }
    try {
      view_.SetRequestCaption(kStartRequest);
    } catch (...) {
    }
    try {
      view_.SetTimerEnabled(true);
    } catch (...) {
    }
    gate_.Release();
    ReturnFreeMemory();
    if (result->reported) Report(*result->outcome);
    Ended();
  };
  try {
    DateTime picked = view_.PickedDate();
    // A picker without a valid value would otherwise ask for whatever its
    // fields hold (once 2000-01-01) and report success.
    if (!IsValidDateTime(picked)) {
      app_.WriteLog(kInvalidWeekLog);
      if (app_.ui) app_.ui->MessageBox(kInvalidWeekBox, MessageKind::Error);
      finish(false);
      return;
    }
    std::string from = FormatYmd(picked);
    std::string to = FormatYmd(AddDays(picked, 7));
    view_.SetRequestCaption(kProcessingButton);
    StartWork(
        [finish] { finish(true); },
        [this, from, to, result](const Work& work, ExportLock& lock) {
          if (!DatabaseReady(work, *result->outcome)) {
            result->reported = true;
            return;
          }
          const Asked asked = AskAndExport(
              work, [&] { return work.client.FetchTimespan(from, to); }, true,
              *result->outcome);
          lock.Release();
          ShowChosenWeekOutcome(work, asked.reading, result->outcome);
          result->reported = true;
        },
        [this, result](const Work& work, const std::string& text) {
          result->outcome->exportsElsewhere = text;
          result->reported = true;
          ShowStatus(work, StatusStamp(work.app) + ": " + text, StatusColour::Red, kManual, result->outcome);
        },
        [this, result](const Work& work) {
          ShowStatus(work, StatusStamp(work.app) + ": " + kAnotherSessionExports, StatusColour::Red, kManual,
                     result->outcome);
        },
        [result](const Work& work, const std::exception& e) {
          work.app.WriteLog(std::string("Failure In cmdRequest_Click: ") + e.what());
          NoteStop(*result->outcome, StopKind::Answer, "the request failed inside the program");
          result->reported = true;
        });
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In cmdRequest_Click: ") + e.what());
    NoteStop(*result->outcome, StopKind::Answer, "the request failed inside the program");
    result->reported = true;
    finish(false);
  }
}

void RequestCycle::ShowChosenWeekOutcome(const Work& work, const AnswerReading& r,
                                         const std::shared_ptr<RequestOutcome>& outcome) {
  AppContext& app = work.app;
  const std::string m = RemoveCrLf(r.msg);
  ShowAnswerStatus(work, r.state, m, kManual, outcome);
  if (r.state != 0) app.WriteLog(" Request (manually) executed. " + LoggableAnswer(app.cfg, m));
  else app.WriteLog(LoggableAnswer(app.cfg, m) + " Request (manually) failure, no data received.");
}

}  // namespace orvana
