#include "sync/export_pipeline.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/folders.h"
#include "export/export_values.h"
#include "export/file_names.h"
#include "export/ini_writer.h"
#include "export/lnk_writer.h"
#include "sync/pdf_prefetcher.h"
#include "sync/recording_mapping.h"

namespace orvana {

namespace {

constexpr const char* kLoopFailure = "Error, Failure when writing ini-File or db-data, Filename: ";
// Refused recordings logged one by one per answer; the rest are counted, so
// an answer made of refusals cannot flood the log.
constexpr std::size_t kRefusalsLogged = 20;

// What one answer's loop reports in summary instead of line by line.
struct AnswerTally {
  std::size_t junk = 0;      // elements that are no recording at all
  std::size_t refused = 0;   // recordings refused with the loop failure line
  RequestOutcome outcome;    // stored, held back, the first stop
};

// A PDF that could not be fetched holds its recording back for the next
// answer; what kind of stop that is depends on how the transfer ended. A
// name refused for safety stays refused, so it stops nothing.
StopKind StopOfDownload(TransferEnd end) {
  switch (end) {
    case TransferEnd::Unreached:
    case TransferEnd::CutShort:
    case TransferEnd::ServerError: return StopKind::Service;
    case TransferEnd::LoginRefused: return StopKind::Login;
    case TransferEnd::OtherStatus:
    case TransferEnd::NotPdf: return StopKind::Answer;
    case TransferEnd::SaveFailed: return StopKind::Files;
    case TransferEnd::Done:
    case TransferEnd::NameRefused: break;
  }
  return StopKind::None;
}

// An element is a recording when it is an object with a recording member;
// anything else (numbers, nulls, texts, lists, empty objects) is padding.
bool IsRecording(const JsonValue& element) {
  return element.IsDictionary() && element.AsDictionary() && element.AsDictionary()->Find("recording");
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The torsoid as the 32-bit number the store looks up. Anything that is not a
// whole number in range (missing, empty, null, a word, too large) is refused
// with the type error. A fraction is refused as well: rounded it would name
// another recording, and stored as sent it would never be found again, so
// the recording would be exported anew with every answer.
int32_t ReadTorsoId(const JsonValue& value) {
  std::optional<Decimal> number;
  if (value.IsNumber()) number = value.AsNumber();
  else if (value.IsNull()) throw std::runtime_error("Invalid use of Null");
  else if (value.IsText()) number = Decimal::TryParse(Trim(value.AsText()));
  if (!number) throw std::runtime_error("Type mismatch");
  const int32_t id = number->ToInt32();
  if (Decimal::FromInt(id) != *number) throw std::runtime_error("torso id is not a whole number: " + number->ToString());
  return id;
}

// The INI file and the shortcut, each only when its switch is
// on. False when a file that is switched on could not be written for a
// reason a later try may not share (disk full, share gone): the row then
// waits, so the next answer writes what is missing. A name refused for
// safety stays refused whatever is tried, so it does not hold the row back.
bool WriteLinkFiles(AppContext& app, const DictionaryPtr& dbDict, const std::string& pdfName, RequestOutcome& outcome) {
  const bool wantIni = app.cfg.iniEnabled == 1, wantLnk = app.cfg.shortcutEnabled == 1;
  if (!wantIni && !wantLnk) return true;
  if (!FolderExists(app.cfg.linkFolder)) {
    // No link folder configured: nothing is switched on in effect.
    if (app.cfg.linkFolder.empty()) return true;
    app.WriteLog("Link folder not reachable, recording left for the next request: " + app.cfg.linkFolder + ", " +
                 pdfName);
    NoteStop(outcome, StopKind::Files, "the link folder " + app.cfg.linkFolder + " cannot be reached");
    return false;
  }
  bool complete = true;
  if (wantIni) {
    WriteOutcome iniWrite = WriteOutcome::Failed;
    const std::string ini = WriteIniFile(app, dbDict, &iniWrite);
    if (!ini.empty()) {
      dbDict->Set("inifile", JsonValue(ini));
      app.WriteLog("Created new Ini-File: " + ini);
    } else {
      app.WriteLog("Error in creating new Ini-File: " + pdfName);
      complete = complete && iniWrite == WriteOutcome::NameRefused;
    }
  }
  if (wantLnk) {
    WriteOutcome lnkWrite = WriteOutcome::Failed;
    const std::string lnk = WriteLnkFile(app, dbDict, &lnkWrite);
    if (!lnk.empty()) {
      dbDict->Set("lnkfile", JsonValue(lnk));
      app.WriteLog("Created new Lnk-File: " + lnk);
    } else {
      app.WriteLog("Error in creating new Lnk-File: " + pdfName);
      complete = complete && lnkWrite == WriteOutcome::NameRefused;
    }
  }
  if (!complete) {
    app.WriteLog("Recording not stored, its files are written again with the next request: " + pdfName);
    NoteStop(outcome, StopKind::Files, "the link folder " + app.cfg.linkFolder + " cannot be written to");
  }
  return complete;
}

// The row and its JSON copy go to disk together or not at all: a row alone
// would be a stored recording that can never be written out again, and a
// crash in between must not leave one either. Without the shared
// transaction nothing is written, so the recording waits for the next answer.
// True when the row is stored.
bool StoreRows(AppContext& app, RecordStore& store, const DictionaryPtr& dbDict, const std::string& pdfName) {
  bool stored = store.BeginRecordPair();
  if (stored) {
    const int32_t id = store.WriteSingleRecord(dbDict);
    stored = id != 0 && store.WriteJsonRecord(dbDict, id);
    if (!stored) store.RollbackRecordPair();
    else stored = store.CommitRecordPair();
  }
  if (!stored) app.WriteLog("Error in writing record to db: " + pdfName);
  return stored;
}

// The database stop in plain words, with the cause the store found.
std::string DatabaseStopDetail(const RecordStore& store) {
  const std::string& cause = store.OpenFailureCause();
  return cause.empty() ? std::string("the database cannot be opened") : "the database cannot be opened: " + cause;
}

// The tray's "n of N recordings" while an answer is exported, taken away
// however the export ends.
class ProgressShown {
 public:
  explicit ProgressShown(AppContext& app) : app_(app) {}
  ~ProgressShown() {
    try {
      if (shown_ && app_.ui) app_.ui->ShowExportProgress(0, 0);
    } catch (...) {
    }
  }
  ProgressShown(const ProgressShown&) = delete;
  ProgressShown& operator=(const ProgressShown&) = delete;
  void Show(std::size_t done, std::size_t total) {
    if (!app_.ui) return;
    shown_ = true;
    app_.ui->ShowExportProgress(done, total);
  }

 private:
  AppContext& app_;
  bool shown_ = false;
};

// What the export does with a recording, decided alike for its own turn and
// for the look-ahead that fetches its PDF early: nothing when it is stored
// already (or its torsoid is 0), otherwise the PDF named by its base id,
// unless that name could name anything else. The base id names files in two
// folders, so such a name is never used: no request, no file, no row. A PDF
// fetched whole for an earlier try of the recording, still untouched in
// place, is taken as it is (the try failed at its INI file, shortcut or row).
// So is a whole PDF this workstation's database knows nothing of: the
// export that put it there stopped before its row (another workstation's
// that died, whose exports this one took over, or this one's before a
// crash), and fetching it again would only write the same bytes.
enum class PdfNeed { Stored, Download, InPlace, FoundWhole, NameRefused, StoreUnreadable };
struct RecordingPlan {
  DictionaryPtr dbDict;
  std::string pdfName;
  std::string pdfInPlace;  // with PdfNeed::InPlace and PdfNeed::FoundWhole
  int32_t torsoid = 0;
  PdfNeed need = PdfNeed::Stored;
};

// Throws for a recording that is refused outright; the plan then holds what
// was read before, so the refusal's line names the PDF when it is known.
void PlanRecording(AppContext& app, RecordStore& store, const ServiceClient& service, const JsonValue& element,
                   RecordingPlan& plan) {
  plan.dbDict = GetDbDictionary(app, element);
  const std::string baseid = DictText(plan.dbDict, "baseid");
  plan.pdfName = baseid + ".pdf";
  plan.torsoid = ReadTorsoId(GetDictItem(JsonValue(plan.dbDict), "torsoid"));
  const int32_t found = store.FindTorsoId(plan.torsoid);
  if (found == plan.torsoid) plan.need = PdfNeed::Stored;
  // Unknown whether it is stored: fetched now, it would be fetched and
  // written again at every request while the database stays away.
  else if (found < 0) plan.need = PdfNeed::StoreUnreadable;
  else if (!IsSafeBaseId(baseid)) plan.need = PdfNeed::NameRefused;
  else {
    plan.pdfInPlace = service.KeptPdf(plan.pdfName);
    plan.need = PdfNeed::InPlace;
    if (plan.pdfInPlace.empty()) {
      plan.pdfInPlace = service.WholePdfInFolder(plan.pdfName);
      plan.need = plan.pdfInPlace.empty() ? PdfNeed::Download : PdfNeed::FoundWhole;
    }
  }
}

// Fetches one recording's PDF: the saved file's path, or "".
using FetchPdf = std::function<std::string(const std::string& pdfName, TransferEnd* end)>;

void ExportRecording(AppContext& app, RecordStore& store, ServiceClient& service, const FetchPdf& fetchPdf,
                     const JsonValue& element, AnswerTally& tally) {
  RecordingPlan plan;
  try {
    PlanRecording(app, store, service, element, plan);
    // Already stored: nothing to do, nothing to say.
    if (plan.need == PdfNeed::Stored) return;
    if (plan.need == PdfNeed::StoreUnreadable) {
      ++tally.outcome.heldBack;
      NoteStop(tally.outcome, StopKind::Database, DatabaseStopDetail(store));
      return;
    }
    const DictionaryPtr& dbDict = plan.dbDict;
    const std::string& pdfName = plan.pdfName;

    std::string pdfPath;
    TransferEnd end = TransferEnd::NameRefused;
    if (plan.need == PdfNeed::Download) {
      pdfPath = fetchPdf(pdfName, &end);
    } else if (plan.need == PdfNeed::InPlace || plan.need == PdfNeed::FoundWhole) {
      pdfPath = plan.pdfInPlace;
    }
    RequestOutcome& outcome = tally.outcome;
    if (pdfPath.empty()) {
      app.WriteLog("Error in downloading PDF-File: " + pdfName);
      if (const StopKind stop = StopOfDownload(end); stop != StopKind::None) {
        ++outcome.heldBack;
        NoteStop(outcome, stop,
                 stop == StopKind::Files ? "the PDF cannot be written to " + app.cfg.pdfFolder
                                         : "the PDF of a recording cannot be fetched");
      }
      return;
    }
    dbDict->Set("pdffile", JsonValue(pdfPath));
    app.WriteLog(plan.need == PdfNeed::InPlace      ? "PDF already in place from an earlier try: " + pdfPath
                 : plan.need == PdfNeed::FoundWhole ? "PDF already in place and whole, not fetched again: " + pdfPath
                                                    : "Downloaded PDF from Server: " + pdfPath);
    dbDict->Set("inifile", JsonValue(std::string()));
    dbDict->Set("lnkfile", JsonValue(std::string()));

    // Last, so the row names exactly the files that now exist.
    if (!WriteLinkFiles(app, dbDict, pdfName, outcome)) {
      ++outcome.heldBack;
      service.KeepPdf(pdfName, pdfPath);
    } else if (StoreRows(app, store, dbDict, pdfName)) {
      ++outcome.stored;
      service.ForgetPdf(pdfName);
    } else {
      ++outcome.heldBack;
      service.KeepPdf(pdfName, pdfPath);
      NoteStop(outcome, StopKind::Database, "the recordings cannot be stored in the database");
    }
  } catch (const std::exception& e) {
    if (++tally.refused <= kRefusalsLogged) app.WriteLog(kLoopFailure + plan.pdfName + ", " + e.what());
  }
}

// Keeps the downloads of the recordings ahead of the one in hand going.
// Each position is looked at once; a torso id or file name already on its
// way is left to its own turn, which finds the first one stored (and asks
// for nothing) or fetches it then, as one transfer at a time would.
class Lookahead {
 public:
  Lookahead(AppContext& app, RecordStore& store, const ServiceClient& service, const Collection& list,
            PdfPrefetcher& prefetcher, int atOnce)
      : app_(app), store_(store), service_(service), list_(list), prefetcher_(prefetcher),
        queued_(static_cast<std::size_t>(atOnce) * 2) {}

  void FillFrom(std::size_t current) {
    if (next_ < current) next_ = current;
    while (next_ < list_.Count() && next_ <= current + kFurthest && prefetcher_.Outstanding() < queued_) {
      if (app_.closing.Requested()) return;
      const std::size_t k = next_++;
      // Quietly: whatever is wrong with a recording is reported in its turn.
      RecordingPlan plan;
      try {
        if (!IsRecording(list_.Items()[k])) continue;
        PlanRecording(app_, store_, service_, list_.Items()[k], plan);
      } catch (...) {
        continue;
      }
      if (plan.need != PdfNeed::Download) continue;
      if (!torsoIds_.insert(plan.torsoid).second || !names_.insert(plan.pdfName).second) continue;
      prefetcher_.Start(k, plan.pdfName);
    }
  }

 private:
  // How far ahead of the recording in hand the list is looked at.
  static constexpr std::size_t kFurthest = 64;
  AppContext& app_;
  RecordStore& store_;
  const ServiceClient& service_;
  const Collection& list_;
  PdfPrefetcher& prefetcher_;
  std::size_t queued_;
  std::size_t next_ = 0;
  std::set<int32_t> torsoIds_;
  std::set<std::string> names_;
};

// Closes the write connection however the loop ends. The look-ups of the
// loop keep the read connection open meanwhile; it closes with the loop.
class WriteConnection {
 public:
  explicit WriteConnection(RecordStore& store) : store_(store) {
    opened_ = store_.OpenWriteConnection();
    store_.BeginLookups();
  }
  bool Opened() const { return opened_; }
  ~WriteConnection() {
    store_.EndLookups();
    store_.CloseWriteConnection();
  }
  WriteConnection(const WriteConnection&) = delete;
  WriteConnection& operator=(const WriteConnection&) = delete;

 private:
  RecordStore& store_;
  bool opened_ = false;
};

// A configured folder the export needs that is missing from its volume (a
// dropped share); the link folder counts only when something goes there.
std::string UnreachableFolder(const RuntimeConfig& cfg) {
  for (const std::string& folder : cfg.unreachableFolders) {
    if (folder == cfg.linkFolder && cfg.exportMode == ExportMode::PdfOnly && folder != cfg.recordsFolder &&
        folder != cfg.pdfFolder)
      continue;
    return folder;
  }
  return "";
}

}  // namespace

RequestOutcome ExportRecordings(AppContext& app, RecordStore& store, ServiceClient& service,
                                const CollectionPtr& recordings) {
  AnswerTally tally;
  ProgressShown progress(app);
  try {
    if (const std::string away = UnreachableFolder(app.cfg); !away.empty()) {
      // Logged once when the refresh found it; every request waits for it.
      NoteStop(tally.outcome, StopKind::Files, "the folder " + away + " cannot be reached");
      return tally.outcome;
    }
    if (!FolderExists(app.cfg.pdfFolder)) {
      app.WriteLog("WriteIniAndDB not executed, missing or wrong Pdf-Path: " + app.cfg.pdfFolder);
      NoteStop(tally.outcome, StopKind::Files, "the records folder " + app.cfg.pdfFolder + " cannot be reached");
      return tally.outcome;
    }
    WriteConnection connection(store);
    if (!recordings) return tally.outcome;
    // Without the database no recording can be told stored or stored: each
    // would be fetched and written again at every request. They wait.
    if (!connection.Opened()) {
      NoteStop(tally.outcome, StopKind::Database, DatabaseStopDetail(store));
      return tally.outcome;
    }
    // Walked by position, and the list is not copied (an answer may hold 100,000
    // recordings). The caller's reference keeps it alive.
    const Collection& list = *recordings;
    // Elements that are no recording are counted, not reported one by one:
    // an answer padded with them must not turn into a flood of log lines.
    // With more than one transfer at once, the PDFs of the next recordings
    // are fetched while this one is handled; with one, each is fetched in
    // its turn on this thread.
    const int atOnce = list.Count() > 1 ? PdfDownloadsAtOnce(app) : 1;
    std::unique_ptr<PdfPrefetcher> prefetcher;
    std::unique_ptr<Lookahead> lookahead;
    if (atOnce > 1) {
      prefetcher = std::make_unique<PdfPrefetcher>(app, service, atOnce);
      lookahead = std::make_unique<Lookahead>(app, store, service, list, *prefetcher, atOnce);
    }
    std::size_t current = 0;
    const FetchPdf fetchPdf = [&](const std::string& pdfName, TransferEnd* end) {
      return prefetcher ? prefetcher->Take(current, pdfName, end) : service.DownloadPdf(pdfName, end);
    };
    for (std::size_t k = 0; k < list.Count(); ++k) {
      // A close stops the export between recordings; the rest waits for
      // the next start, as after a crash.
      if (app.closing.Requested()) {
        app.WriteLog("Export stopped, the program is closing; recordings not yet looked at: " +
                     std::to_string(list.Count() - k));
        break;
      }
      current = k;
      progress.Show(k + 1, list.Count());
      if (lookahead) lookahead->FillFrom(k);
      const JsonValue element = list.Items()[k];
      if (IsRecording(element)) {
        ExportRecording(app, store, service, fetchPdf, element, tally);
      } else {
        ++tally.junk;
      }
      if (prefetcher) prefetcher->Drop(k);
      // A recording of a large answer was parsed from its text for this
      // step only; its tree goes now, so the export holds one at a time.
      if (element.IsDictionary() && element.AsDictionary()) element.AsDictionary()->ReleaseParsed();
    }
    if (tally.refused > kRefusalsLogged) {
      app.WriteLog(kLoopFailure + std::string(", further recordings of the answer refused: ") +
                   std::to_string(tally.refused - kRefusalsLogged));
    }
    if (tally.junk > 0) {
      app.WriteLog("Elements of the answer that are no recording, skipped: " + std::to_string(tally.junk));
    }
  } catch (const std::exception& e) {
    app.WriteLog(std::string(kLoopFailure) + ", " + e.what());
  }
  return tally.outcome;
}

}  // namespace orvana
