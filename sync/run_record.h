#pragma once
// Each running program keeps a small file of its own in the data folder,
// "Running.<process id>.json", naming its user, its process and when it was
// last seen, and removes it at its clean close. A record left behind by a
// process of this user that no longer runs is a run that ended without its
// closing lines: killed, crashed, or cut off with the machine. Several
// sessions share the data folder; another user's record, and one whose
// process still runs, is never taken for this session's.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/datetime.h"

namespace orvana {

struct RunRecord {
  std::string user;
  uint32_t pid = 0;
  std::optional<DateTime> started;   // UTC
  std::optional<DateTime> lastSeen;  // UTC
};

// How often a running program renews its last-seen time while nothing else
// makes it write (the timer's heartbeat).
inline constexpr long long kRunRecordRefreshSeconds = 300;

// `folder`/Running.<pid>.json
std::string RunRecordPath(const std::string& folder, uint32_t pid);

std::string RunRecordJson(const RunRecord& record);
// nullopt for anything this program would not have written: any user of
// the workstation may write the data folder, so the user name and times
// are bounded like status.json's.
std::optional<RunRecord> ReadRunRecordJson(const std::string& text);

// Written under a temporary name of its own and renamed into place.
bool WriteRunRecord(const std::string& folder, const RunRecord& record, std::string& error);
void RemoveRunRecord(const std::string& folder, uint32_t pid);

// The most sessions status.json lists; more would only be planted.
inline constexpr std::size_t kMostListedSessions = 64;

// The records in `folder` of every user whose process `isRunning` says
// still runs, oldest start first, at most kMostListedSessions. Written by any
// user of the workstation, so each is read as a plain file of at most a few
// kilobytes and must name the process of its file name; the names of those
// that do not read as a record are added to `unreadable`.
std::vector<RunRecord> LiveRunRecords(const std::string& folder, const std::function<bool(uint32_t)>& isRunning,
                                      std::vector<std::string>* unreadable = nullptr);

// The records `user` left in `folder` from processes other than `ownPid`
// that `isRunning` says have ended; each is removed, so it is reported once.
// Sorted by when they were last seen, oldest first.
std::vector<RunRecord> TakeEndedRuns(const std::string& folder, const std::string& user, uint32_t ownPid,
                                     const std::function<bool(uint32_t)>& isRunning);

}  // namespace orvana
