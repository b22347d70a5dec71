#include "sync/status_file.h"

#include <cstdio>
#include <exception>

#include "app/folders.h"
#include "app/plain_file.h"
#include "app/runtime_config.h"
#include "app/staging_names.h"
#include "export/file_io.h"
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

std::optional<DateTime> TimeOf(const JsonValue& v) {
  if (!v.IsText()) return std::nullopt;
  return ParseDateTime(v.AsText());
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
  out += std::string(",\"state\":") + (s.failing ? "\"failing\"" : "\"working\"");
  out += ",\"kind\":" + (s.failing && s.kind != StopKind::None ? Quoted(StopKindName(s.kind)) : "null");
  out += ",\"message\":" + Quoted(s.message);
  out += ",\"failing_since\":" + TimeOrNull(s.failing ? s.failingSince : std::nullopt);
  out += ",\"last_success\":" + TimeOrNull(s.lastSuccess);
  out += ",\"last_request\":" + TimeOrNull(s.lastRequest);
  out += ",\"consecutive_failures\":" + std::to_string(s.consecutiveFailures);
  out += ",\"recordings_stored\":" + std::to_string(s.recordingsStored);
  out += std::string(",\"running\":") + (s.running ? "true" : "false");
  out += "}\n";
  return out;
}

std::optional<ProgramStatus> ReadStatusJson(const std::string& text) {
  try {
    const JsonValue tree = ParseJson(text);
    if (!tree.IsDictionary() || GetDictItem(tree, "program").TextForm().value_or("") != kAppTitle)
      return std::nullopt;
    ProgramStatus s;
    s.failing = GetDictItem(tree, "state").TextForm().value_or("") == "failing";
    s.kind = KindOfName(GetDictItem(tree, "kind").TextForm().value_or(""));
    s.message = GetDictItem(tree, "message").TextForm().value_or("");
    s.failingSince = TimeOf(GetDictItem(tree, "failing_since"));
    s.lastSuccess = TimeOf(GetDictItem(tree, "last_success"));
    s.lastRequest = TimeOf(GetDictItem(tree, "last_request"));
    const JsonValue failures = GetDictItem(tree, "consecutive_failures");
    if (failures.IsNumber()) s.consecutiveFailures = failures.AsNumber().ToInt32();
    const JsonValue running = GetDictItem(tree, "running");
    s.running = !running.IsBool() || running.AsBool();
    if (s.failing && (s.kind == StopKind::None || !s.failingSince)) return std::nullopt;
    return s;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string StatusFilePath(const std::string& folder) { return folder + kPathSepStr + kStatusFileName; }

std::optional<ProgramStatus> ReadStatusFile(const std::string& folder, std::string* refused) {
  // A status file is a few hundred bytes; anything far larger is not one.
  // Another user of the data folder may have put a link to a file of ours,
  // or a FIFO, in its place: only a plain file is read.
  std::string text, what;
  const bool read = ReadPlainFile(StatusFilePath(folder), 65536, text, what);
  if (refused) *refused = what;
  if (!read) return std::nullopt;
  return ReadStatusJson(text);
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
