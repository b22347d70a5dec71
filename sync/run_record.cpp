/*
 * Reads and writes the per-process run records as one-line JSON files named by process id, and
 * scans the data folder for them. Writing stages the text under a temporary name and moves it into
 * place. Reading accepts only a plain file of at most 4096 bytes whose JSON names the same process
 * id as its file name. LiveRunRecords keeps the records whose process still runs, oldest start
 * first; TakeEndedRuns removes and returns this user's records whose process has ended, oldest
 * last-seen first.
 */
#include "sync/run_record.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/folders.h"
#include "app/native_path.h"
#include "app/plain_file.h"
#include "app/staging_names.h"
#include "export/file_io.h"
#include "formats/json.h"
#include "formats/json_value.h"
#include "sync/status_file.h"

namespace orvana {
namespace {

namespace fs = std::filesystem;

// Shared by RunRecordPath, WriteRunRecord and PidOfName, so a written name always parses back to
// its pid.
constexpr const char* kPrefix = "Running.";
constexpr const char* kSuffix = ".json";
// A user name is short; a longer one is no record of this program's.
constexpr std::size_t kLongestUser = 256;

std::string Quoted(const std::string& text) { return "\"" + EncodeJsonText(text) + "\""; }

// Non-text, unparsable or a year outside 2000..2999 gives nullopt, so a planted time cannot push a
// record to either end of the sort.
std::optional<DateTime> TimeOf(const JsonValue& v) {
  if (!v.IsText()) return std::nullopt;
  auto t = ParseDateTime(v.AsText());
  if (!t || t->year < 2000 || t->year > 2999) return std::nullopt;
  return t;
}

// Sort key only: 01:02:03 on day n gives n*86400+3723; a missing time gives 0, so such a record
// sorts before any timed one.
long long Seconds(const std::optional<DateTime>& t) {
  return t ? DayNumber(*t) * 86400 + t->hour * 3600 + t->minute * 60 + t->second : 0;
}

// The process id in "Running.<pid>.json"; 0 for any other name.
uint32_t PidOfName(const std::string& name) {
  // The name must be longer than prefix plus suffix, so "Running..json" gives 0.
  const std::string prefix = kPrefix, suffix = kSuffix;
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // At most 10 digits keeps stoull from overflowing; "Running.4294967296.json" still fits stoull
  // but is then refused by the range check below.
  if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  const unsigned long long pid = std::stoull(digits);
  return pid > 0 && pid <= 0xFFFFFFFFull ? static_cast<uint32_t>(pid) : 0;
}

}  // namespace

std::string RunRecordPath(const std::string& folder, uint32_t pid) {
  return folder + kPathSepStr + kPrefix + std::to_string(pid) + kSuffix;
}

std::string RunRecordJson(const RunRecord& r) {
  // A missing time is written as null, which TimeOf reads back as nullopt.
  auto time = [](const std::optional<DateTime>& t) { return t ? Quoted(FormatUtcIso(*t)) : std::string("null"); };
  return "{\"user\":" + Quoted(r.user) + ",\"pid\":" + std::to_string(r.pid) + ",\"started\":" + time(r.started) +
         ",\"last_seen\":" + time(r.lastSeen) + "}\n";
}

std::optional<RunRecord> ReadRunRecordJson(const std::string& text) {
  // Any parse failure, a user that is empty or over kLongestUser, or a pid outside 1..0xFFFFFFFF
  // gives nullopt; missing or bad times only leave the fields empty.
  try {
    const JsonValue tree = ParseJson(text);
    if (!tree.IsDictionary()) return std::nullopt;
    const JsonValue user = GetDictItem(tree, "user");
    const JsonValue pid = GetDictItem(tree, "pid");
    if (!user.IsText() || user.AsText().empty() || user.AsText().size() > kLongestUser || !pid.IsNumber())
      return std::nullopt;
    const int64_t n = pid.AsNumber().ToInt64();
    if (n <= 0 || n > 0xFFFFFFFFll) return std::nullopt;
    RunRecord r;
    r.user = std::string(user.AsText());
    r.pid = static_cast<uint32_t>(n);
    r.started = TimeOf(GetDictItem(tree, "started"));
    r.lastSeen = TimeOf(GetDictItem(tree, "last_seen"));
    return r;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool WriteRunRecord(const std::string& folder, const RunRecord& record, std::string& error) {
  const std::string name = kPrefix + std::to_string(record.pid) + kSuffix;
  // Staged in the same folder, so the move below replaces the record in one step and a reader sees
  // the old or the whole new text.
  const std::string staged = folder + kPathSepStr + StagingName("", name, kExportStagingSuffix);
  if (!WriteNewFile(staged, RunRecordJson(record), error)) return false;
  if (!MoveIntoPlace(staged, RunRecordPath(folder, record.pid), error)) {
    // A failed move leaves no staged file behind; error keeps the move's message.
    RemoveQuietly(staged);
    return false;
  }
  return true;
}

void RemoveRunRecord(const std::string& folder, uint32_t pid) { RemoveQuietly(RunRecordPath(folder, pid)); }

std::vector<RunRecord> LiveRunRecords(const std::string& folder, const std::function<bool(uint32_t)>& isRunning,
                                      std::vector<std::string>* unreadable) {
  std::vector<RunRecord> live;
  std::error_code ec;
  fs::directory_iterator it(NativePath(folder), ec), end;
  // A listing error ends the loop and returns what was found so far; a missing folder gives an
  // empty list.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = Utf8Path(it->path().filename());
    const uint32_t namedPid = PidOfName(name);
    // With no isRunning, every well-formed record counts as live.
    if (namedPid == 0 || (isRunning && !isRunning(namedPid))) continue;
    std::string text, refused;
    std::optional<RunRecord> record;
    if (ReadPlainFile(RunRecordPath(folder, namedPid), 4096, text, refused)) record = ReadRunRecordJson(text);
    // A record naming another pid than its file is not trusted and counts as unreadable.
    if (!record || record->pid != namedPid) {
      // Gone between the listing and the read is no fault of the file.
      std::error_code gone;
      // symlink_status checks the entry itself, not a link's target; an entry removed since the
      // listing fails the check and is not reported.
      if (unreadable && fs::exists(fs::symlink_status(it->path(), gone))) unreadable->push_back(name);
      continue;
    }
    live.push_back(*record);
  }
  std::sort(live.begin(), live.end(), [](const RunRecord& a, const RunRecord& b) {
    // Ties in start time fall back to the pid, so the order and the 64 kept are the same on each
    // scan.
    return Seconds(a.started) != Seconds(b.started) ? Seconds(a.started) < Seconds(b.started) : a.pid < b.pid;
  });
  if (live.size() > kMostListedSessions) live.resize(kMostListedSessions);
  return live;
}

std::vector<RunRecord> TakeEndedRuns(const std::string& folder, const std::string& user, uint32_t ownPid,
                                     const std::function<bool(uint32_t)>& isRunning) {
  std::vector<RunRecord> ended;
  std::error_code ec;
  fs::directory_iterator it(NativePath(folder), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const uint32_t namedPid = PidOfName(Utf8Path(it->path().filename()));
    // Own record is skipped, so a running program never reports itself.
    if (namedPid == 0 || namedPid == ownPid) continue;
    // Only a plain file is read: a link or a FIFO planted under the name
    // is neither followed nor waited on.
    std::string text, refused;
    if (!ReadPlainFile(RunRecordPath(folder, namedPid), 4096, text, refused)) continue;
    const auto record = ReadRunRecordJson(text);
    if (!record || record->pid != namedPid || record->user != user) continue;
    // With no isRunning, every record of this user counts as ended and is removed.
    if (isRunning && isRunning(record->pid)) continue;
    ended.push_back(*record);
  }
  // Removal waits until the listing is done, so the directory is not changed under the iterator.
  for (const RunRecord& r : ended) RemoveRunRecord(folder, r.pid);
  std::sort(ended.begin(), ended.end(),
            [](const RunRecord& a, const RunRecord& b) { return Seconds(a.lastSeen) < Seconds(b.lastSeen); });
  return ended;
}

}  // namespace orvana
