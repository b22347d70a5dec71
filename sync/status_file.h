#pragma once
// status.json in the data folder: the program's health for the practice's
// IT, read from many workstations at once. Replaced whole, never rewritten
// in place, so a reader sees the old or the new file and nothing between.
#include <cstddef>
#include <optional>
#include <string>

#include <vector>

#include "app/datetime.h"
#include "app/runtime_config.h"
#include "sync/request_outcome.h"
#include "sync/run_record.h"

namespace orvana {

// A stretch of time in which status.json could not be replaced (a data
// folder made read-only, a full disk): said by the next write that gets
// through, so the file's age is explained, with the stop the exports were in
// meanwhile, if any.
struct StatusGap {
  DateTime since;  // the first write that failed, UTC
  DateTime until;  // the write that got through again
  std::string cause;  // the system's words for the first failure
  std::string stop;   // the exports' stop meanwhile as status.json words it; "" for none
  std::optional<DateTime> stopSince;
};

struct ProgramStatus {
  bool failing = false;
  StopKind kind = StopKind::None;
  std::string message;                 // plain words; secrets already hidden
  std::optional<DateTime> failingSince;  // all times UTC
  std::optional<DateTime> lastSuccess;
  std::optional<DateTime> lastRequest;
  int consecutiveFailures = 0;
  long long recordingsStored = 0;
  bool running = true;
  // Another workstation exports (or this one never does): the words for it.
  // A state of its own, not a stop.
  std::string exportsElsewhere;
  // Something IT should know that is no stop of the exports (the previous
  // run ended unexpectedly); "" when there is none. The next working
  // request clears it.
  std::string note;
  // The window thread stopped answering (the watchdog's finding): the file
  // then says "failing" with the kind "hang", whatever the exports did.
  bool hung = false;
  std::string hangMessage;
  std::optional<DateTime> hungSince;
  // The sessions of the workstation whose program runs, from their run
  // records; `running` is true while any does.
  std::vector<RunRecord> sessions;
  // When this text was written: renewed while the program runs even when
  // nothing changed, so its age alone tells IT a dead program.
  std::optional<DateTime> written;
  std::optional<StatusGap> unwritten;
};

// status.json's kind while the window does not answer.
inline constexpr const char* kHangKindName = "hang";

inline constexpr const char* kStatusFileName = "status.json";
// The largest file read as a status file: room for every listed session
// with the longest user name a run record may carry, fully escaped.
inline constexpr std::size_t kStatusFileLimit = 256 * 1024;
// The longest message taken over from an earlier run's file, in bytes.
inline constexpr std::size_t kStatusMessageLimit = 1000;

// Text from the service, an address or a folder as status.json, the tip, a
// notification and the machine's log may show it: the log's rules (secrets
// replaced by ***, control characters escaped, cut when huge).
std::string ShowableText(const RuntimeConfig& cfg, const std::string& text);

// "2026-12-13T07:15:00Z"
std::string FormatUtcIso(const DateTime& utc);

// The file's text: the fields in a fixed order, times in UTC ISO 8601,
// null where there is no time (or no kind).
std::string StatusJson(const ProgramStatus& status);

// What an earlier run left, so a restart keeps "failing since"; nullopt
// when the text is no status file, or names a stop without its kind or
// start. Any user of the workstation may have written it, so each value is
// checked and bounded: counters are whole numbers from 0 to their type's
// largest value (at least 1 while failing, 0 while working), times outside
// the years 2000 to 2999 are absent, an unknown kind is none, the message
// and the note are cut after kStatusMessageLimit bytes. A hang is not taken
// over (the new run is not hung): the file then reads as working, unless
// `keepHang` asks for it as written (another session's hang, which a write
// of this one must not cover up). The exports of another workstation are
// read into exportsElsewhere; the sessions and the write's time are not read
// (each write finds them anew), a gap in writing is.
std::optional<ProgramStatus> ReadStatusJson(const std::string& text, bool keepHang = false);

// `folder`/status.json
std::string StatusFilePath(const std::string& folder);

// The status file an earlier run left in `folder`, if it reads as one. What
// stood there instead of a plain file (a link, a FIFO: plain_file.h) is
// named in `refused` and left unread.
std::optional<ProgramStatus> ReadStatusFile(const std::string& folder, std::string* refused = nullptr,
                                            bool keepHang = false);

// Writes the text under a temporary name, flushes it and renames it over
// `folder`/status.json. False with `error` set when that failed; an earlier
// file then stays as it was.
bool ReplaceStatusFile(const std::string& folder, const std::string& text, std::string& error);

}  // namespace orvana
