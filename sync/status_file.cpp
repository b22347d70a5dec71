#include "sync/status_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>

#include "app/folders.h"
#include "app/plain_file.h"
#include "app/runtime_config.h"
#include "app/staging_names.h"
#include "export/file_io.h"
#include "formats/decimal.h"
#include "formats/json.h"
#include "formats/json_value.h"
#include "service/answer_log_text.h"

namespace orvana {
namespace {

std::string Quoted(const std::string& text) { return "\"" + EncodeJsonText(text) + "\""; }

std::string TimeOrNull(const std::optional<DateTime>& t) { return t ? Quoted(FormatUtcIso(*t)) : "null"; }

StopKind KindOfName(const std::string& name) {
  for (StopKind k : {StopKind::Service, StopKind::Login, StopKind::Answer, StopKind::Files, StopKind::Database})
    if (name == StopKindName(k)) return k;
  return StopKind::None;
}

// Any user of the workstation may write status.json, so nothing in it is
// believed beyond what a run of this program could have written.

// A time this program wrote: a UTC stamp of this millennium. Anything else
// (a number, a word, year 0001 or 9999) reads as no time at all.
std::optional<DateTime> TimeOf(const JsonValue& v) {
  if (!v.IsText()) return std::nullopt;
  auto t = ParseDateTime(v.AsText());
  if (!t || t->year < 2000 || t->year > 2999) return std::nullopt;
  return t;
}

// A whole number as far as the target holds it: fractions round, a
// negative one is 0, one beyond the target's range is its largest value;
// anything but a number is 0.
long long CountOf(const JsonValue& v, long long largest) {
  if (!v.IsNumber()) return 0;
  const Decimal& n = v.AsNumber();
  if (n.IsNegative()) return 0;
  try {
    const int64_t value = n.ToInt64();
    return value > largest ? largest : value;
  } catch (const ConversionError&) {
    return largest;
  }
}

// Long enough for every message the program writes (a stop's words and a
// folder's path), short enough that a planted one cannot fill the tip, a
// notification or the machine's log. Cut on a character boundary.
std::string BoundedMessage(const JsonValue& v) {
  if (!v.IsText()) return {};
  std::string text(v.AsText());
  if (text.size() <= kStatusMessageLimit) return text;
  std::size_t cut = kStatusMessageLimit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

}  // namespace

std::string ShowableText(const RuntimeConfig& cfg, const std::string& text) { return LoggableAnswer(cfg, text); }

std::string FormatUtcIso(const DateTime& utc) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.year, utc.month, utc.day, utc.hour,
                utc.minute, utc.second);
  return buf;
}

std::string StatusJson(const ProgramStatus& s) {
  std::string out = "{";
  out += "\"program\":" + Quoted(kAppTitle);
  out += ",\"version\":" + Quoted(kAppVersion);
  out += std::string(",\"state\":") +
         (s.failing || s.hung              ? "\"failing\""
          : s.exportsElsewhere.empty()     ? "\"working\""
                                           : "\"elsewhere\"");
  if (s.hung) out += std::string(",\"kind\":") + Quoted(kHangKindName);
  else out += ",\"kind\":" + (s.failing && s.kind != StopKind::None ? Quoted(StopKindName(s.kind)) : "null");
  out += ",\"message\":" + Quoted(s.hung ? s.hangMessage : s.message);
  out += ",\"note\":" + (s.note.empty() ? std::string("null") : Quoted(s.note));
  out += ",\"failing_since\":" + TimeOrNull(s.hung ? s.hungSince : s.failing ? s.failingSince : std::nullopt);
  out += ",\"last_success\":" + TimeOrNull(s.lastSuccess);
  out += ",\"last_request\":" + TimeOrNull(s.lastRequest);
  out += ",\"consecutive_failures\":" + std::to_string(s.consecutiveFailures);
  out += ",\"recordings_stored\":" + std::to_string(s.recordingsStored);
  out += std::string(",\"running\":") + (s.running ? "true" : "false");
  out += ",\"sessions\":[";
  for (std::size_t i = 0; i < s.sessions.size(); ++i) {
    const RunRecord& r = s.sessions[i];
    out += std::string(i ? "," : "") + "{\"user\":" + Quoted(r.user) + ",\"pid\":" + std::to_string(r.pid) +
           ",\"since\":" + TimeOrNull(r.started) + ",\"last_seen\":" + TimeOrNull(r.lastSeen) + "}";
  }
  out += "]";
  out += ",\"written\":" + TimeOrNull(s.written);
  if (s.unwritten) {
    const StatusGap& g = *s.unwritten;
    out += ",\"unwritten\":{\"since\":" + Quoted(FormatUtcIso(g.since)) + ",\"until\":" + Quoted(FormatUtcIso(g.until)) +
           ",\"cause\":" + Quoted(g.cause) + ",\"stop\":" + (g.stop.empty() ? std::string("null") : Quoted(g.stop)) +
           ",\"stop_since\":" + TimeOrNull(g.stop.empty() ? std::nullopt : g.stopSince) + "}";
  } else {
    out += ",\"unwritten\":null";
  }
  out += "}\n";
  return out;
}

std::optional<ProgramStatus> ReadStatusJson(const std::string& text, bool keepHang) {
  try {
    const JsonValue tree = ParseJson(text);
    if (!tree.IsDictionary() || GetDictItem(tree, "program").TextForm().value_or("") != kAppTitle)
      return std::nullopt;
    ProgramStatus s;
    const JsonValue state = GetDictItem(tree, "state");
    s.failing = state.IsText() && state.AsText() == "failing";
    const JsonValue kind = GetDictItem(tree, "kind");
    s.kind = kind.IsText() ? KindOfName(std::string(kind.AsText())) : StopKind::None;
    s.message = BoundedMessage(GetDictItem(tree, "message"));
    s.note = BoundedMessage(GetDictItem(tree, "note"));
    // A hung run's file says nothing about the exports (the stop it
    // covered is gone with it); the new run starts as working.
    if (s.failing && kind.IsText() && kind.AsText() == kHangKindName) {
      s.failing = false;
      if (keepHang) {
        s.hung = true;
        s.hangMessage = s.message;
        s.hungSince = TimeOf(GetDictItem(tree, "failing_since"));
      }
      s.message.clear();
    }
    if (state.IsText() && state.AsText() == "elsewhere") s.exportsElsewhere = s.message;
    s.failingSince = TimeOf(GetDictItem(tree, "failing_since"));
    s.lastSuccess = TimeOf(GetDictItem(tree, "last_success"));
    s.lastRequest = TimeOf(GetDictItem(tree, "last_request"));
    // A stop the program cannot name, or one without its start, is no stop
    // this program wrote: the file is not taken over at all.
    if (s.failing && (s.kind == StopKind::None || !s.failingSince)) return std::nullopt;
    if (!s.failing) s.kind = StopKind::None;
    // The counter goes on from here and must never wrap: a failing file
    // counts at least its one failure, a working one none.
    s.consecutiveFailures =
        s.failing ? static_cast<int>(std::max(1LL, CountOf(GetDictItem(tree, "consecutive_failures"), INT_MAX))) : 0;
    s.recordingsStored = CountOf(GetDictItem(tree, "recordings_stored"), LLONG_MAX);
    const JsonValue running = GetDictItem(tree, "running");
    s.running = !running.IsBool() || running.AsBool();
    const JsonValue gap = GetDictItem(tree, "unwritten");
    if (gap.IsDictionary()) {
      const auto since = TimeOf(GetDictItem(gap, "since"));
      const auto until = TimeOf(GetDictItem(gap, "until"));
      if (since && until) {
        const std::string stop = BoundedMessage(GetDictItem(gap, "stop"));
        s.unwritten = StatusGap{*since, *until, BoundedMessage(GetDictItem(gap, "cause")), stop,
                                stop.empty() ? std::nullopt : TimeOf(GetDictItem(gap, "stop_since"))};
      }
    }
    return s;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string StatusFilePath(const std::string& folder) { return folder + kPathSepStr + kStatusFileName; }

std::optional<ProgramStatus> ReadStatusFile(const std::string& folder, std::string* refused, bool keepHang) {
  // A status file is a few hundred bytes, a few kilobytes with many
  // sessions; anything far larger is not one.
  // Another user of the data folder may have put a link to a file of ours,
  // or a FIFO, in its place: only a plain file is read.
  std::string text, what;
  const bool read = ReadPlainFile(StatusFilePath(folder), kStatusFileLimit, text, what);
  if (refused) *refused = what;
  if (!read) return std::nullopt;
  return ReadStatusJson(text, keepHang);
}

bool ReplaceStatusFile(const std::string& folder, const std::string& text, std::string& error) {
  // A link in status.json's place is replaced by the rename, never followed.
  const std::string path = StatusFilePath(folder);
  // Every session of the workstation writes this one file; a temporary name
  // of its own keeps one from renaming another's half-written text away.
  const std::string staged = folder + kPathSepStr + StagingName("", kStatusFileName, kExportStagingSuffix);
  if (!WriteNewFile(staged, text, error)) return false;
  if (!MoveIntoPlace(staged, path, error)) {
    RemoveQuietly(staged);
    return false;
  }
  return true;
}

}  // namespace orvana
