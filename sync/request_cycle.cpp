#include "sync/request_cycle.h"

#include <exception>

#include "app/core_api.h"
#include "app/datetime.h"
#include "app/free_memory.h"
#include "formats/json.h"
#include "service/answer_log_text.h"
#include "service/service_client.h"
#include "service/service_text.h"
#include "store/record_store.h"
#include "sync/export_pipeline.h"

namespace orvana {
namespace {

std::vector<std::string> Path(const char* member) { return {"result", member}; }

constexpr const char* kInactive = "inactive, due to app settings.";
constexpr const char* kProcessingTick = "  -> processing request...";
constexpr const char* kProcessingButton = "-> processing request...";
constexpr const char* kStartRequest = "Start Request";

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
    : app_(app), store_(store), client_(client), view_(view), gate_(gate) {}

void RequestCycle::Tick() {
  // A tick that arrives while a request lets events through must not start
  // another one; the running request resets the countdown when it ends.
  if (gate_.Busy() || app_.closing.Requested()) return;
  try {
    if (!app_.cfg.automaticRequests || app_.cfg.requestIntervalSeconds < 1) {
      view_.SetCountdownText(kInactive);
      return;
    }
    countdown_ = static_cast<int16_t>(countdown_ - 1);
    if (countdown_ < 1) RunAutomaticAtZero();
    view_.SetCountdownText(std::to_string(countdown_));
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In Timer1_Timer: ") + e.what());
  }
}

void RequestCycle::RunAutomaticAtZero() {
  {
    RequestGate::Hold hold(gate_);
    view_.SetCountdownText(kProcessingTick);
    view_.DoEvents();
    RefreshAndShowSettings();
    RequestTicker();
    view_.ShowRecordsPage(view_.ScrollValue());
  }
  ReturnFreeMemory();
  RestartCountdown();
  if (onAutomaticDone) onAutomaticDone();
}

void RequestCycle::RefreshAndShowSettings() {
  try {
    RefreshRuntimeConfig(app_);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In RefreshRuntimeConfig: ") + e.what());
  }
  view_.ShowSettingsValues(app_.cfg.recordsFolder, app_.cfg.linkFolder, app_.cfg.exportMode);
}

bool RequestCycle::ChooseWeekTicker(bool& storeUnreadable) {
  std::string now = GetUtcTimestamp(app_);
  storeUnreadable = !store_.OpenReadConnection();
  bool week = true;
  int32_t maxId = store_.GetMaxRecordId();
  if (maxId < 0) storeUnreadable = true;
  if (maxId >= 1) week = DayBoundariesBetween(store_.GetTsRequestById(maxId), now) >= 1;
  store_.CloseReadConnection();
  return week;
}

void RequestCycle::ProcessData(const AnswerReading& reading, RequestOutcome& outcome) {
  if (!reading.data) return;
  try {
    const RequestOutcome exported = ExportRecordings(app_, store_, client_, reading.data);
    outcome.stored += exported.stored;
    outcome.heldBack += exported.heldBack;
    NoteStop(outcome, exported.kind, exported.detail);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In WriteIniAndDB: ") + e.what());
  }
}

// A listener that fails must not turn a finished request into a failed one.
void RequestCycle::Report(const RequestOutcome& outcome) {
  if (!onRequestDone) return;
  try {
    onRequestDone(outcome);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In reporting the request: ") + e.what());
  }
}

void RequestCycle::RequestTicker() {
  RequestOutcome outcome;
  try {
    bool storeUnreadable = false;
    bool week = ChooseWeekTicker(storeUnreadable);
    TransferEnd end = TransferEnd::Unreached;
    auto answer = std::make_shared<const std::string>(client_.GetTicker(week, &end));
    AnswerReading r = ReadAnswer(app_, answer, false);
    outcome = JudgeAnswer(end, r);
    // The text is only quoted again when nothing was received; otherwise its
    // memory goes back before the export, which may run for long, unless the
    // recordings of a large answer wait in it.
    if (r.state != 0) answer.reset();
    ProcessData(r, outcome);
    if (storeUnreadable) NoteStop(outcome, StopKind::Database, "the database cannot be read");
    if (r.state != 0) {
      view_.SetStatus(StatusStamp(app_) + ": " + std::to_string(r.state) + ", " + r.msg + " Request successful",
                      StatusColour::Black);
    } else {
      view_.SetStatus(StatusStamp(app_) + ": " + " Request failure, no data received.", StatusColour::Red);
      app_.WriteLog("Request (automatic) failure, no data received: " + LoggableAnswer(app_.cfg, *answer));
    }
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In RequestAutomatic: ") + e.what());
    NoteStop(outcome, StopKind::Answer, "the request failed inside the program");
  }
  Report(outcome);
}

void RequestCycle::RequestChosenWeek() {
  if (gate_.Busy() || app_.closing.Requested()) return;
  RequestGate::Hold hold(gate_);
  view_.SetTimerEnabled(false);
  RequestOutcome outcome;
  try {
    DateTime picked = view_.PickedDate();
    std::string from = FormatYmd(picked);
    std::string to = FormatYmd(AddDays(picked, 7));
    view_.SetRequestCaption(kProcessingButton);
    view_.DoEvents();
    RefreshAndShowSettings();
    TransferEnd end = TransferEnd::Unreached;
    AnswerReading r =
        ReadAnswer(app_, std::make_shared<const std::string>(client_.GetTimespan(from, to, &end)), true);
    outcome = JudgeAnswer(end, r);
    ProcessData(r, outcome);
    std::string m = RemoveCrLf(r.msg);
    if (r.state != 0) {
      view_.SetStatus(StatusStamp(app_) + ": " + std::to_string(r.state) + ", " + m + " Request successful",
                      StatusColour::Black);
      app_.WriteLog(" Request (manually) executed. " + LoggableAnswer(app_.cfg, m));
    } else {
      view_.SetStatus(StatusStamp(app_) + ": " + m + " Request failure, no data received.", StatusColour::Red);
      app_.WriteLog(LoggableAnswer(app_.cfg, m) + " Request (manually) failure, no data received.");
    }
    view_.ShowRecordsPage(view_.ScrollValue());
    view_.SetPageLabel("Page " + std::to_string(view_.ScrollValue()) + " of " + std::to_string(view_.ScrollMax()));
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In cmdRequest_Click: ") + e.what());
    NoteStop(outcome, StopKind::Answer, "the request failed inside the program");
  }
  view_.SetRequestCaption(kStartRequest);
  view_.SetTimerEnabled(true);
  ReturnFreeMemory();
  Report(outcome);
}

}  // namespace orvana
