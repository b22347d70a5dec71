#include "store/guarded_connection.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "app/native_path.h"
#include "app/plain_file.h"

#if SQLITE_VERSION_NUMBER < 3031000
#error "SQLite 3.31 or later is needed: SQLITE_DBCONFIG_TRUSTED_SCHEMA and SQLITE_OPEN_NOFOLLOW"
#endif

namespace orvana {
namespace {

// The clock is read once per this many virtual-machine steps: a few
// microseconds of work, so an endless statement is seen within
// milliseconds of its budget and the reads cost nothing measurable.
constexpr int kStepsPerCheck = 1000;

// After a close is asked for, a statement that has run this long ends. The
// program's own statements take milliseconds, so the row of the recording
// in hand is still written; anything longer is not one of them.
constexpr std::chrono::milliseconds kRunOnAfterClose{250};

int OnProgress(void* context) { return static_cast<StatementGuard*>(context)->ShouldStop() ? 1 : 0; }

// Called as each statement begins to run, so the budget counts from there
// and not from the connection's previous statement.
int OnStatement(unsigned, void* context, void*, void*) {
  static_cast<StatementGuard*>(context)->Started();
  return 0;
}

int SetFlag(sqlite3* db, int option, int value) {
  int now = -1;
  const int rc = sqlite3_db_config(db, option, value, &now);
  if (rc != SQLITE_OK) return rc;
  return now == value ? SQLITE_OK : SQLITE_MISUSE;
}

}  // namespace

bool StatementGuard::ShouldStop() const {
  const auto ran = std::chrono::steady_clock::now() - started_;
  if (ran > budget_) return true;
  return closing_ && closing_->Requested() && ran > kRunOnAfterClose;
}

std::string RefusedDatabaseFile(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string file = path + suffix;
    const std::string what = WhatIsNotPlain(file);
    if (!what.empty()) return file + " is " + what;
  }
  return {};
}

std::string ResolvedDatabasePath(const std::string& path) {
#ifdef _WIN32
  // The Windows file layer of SQLite does not look for links; the checks of
  // RefusedDatabaseFile are what refuses one there.
  return path;
#else
  namespace fs = std::filesystem;
  const fs::path file = NativePath(path);
  if (!file.has_parent_path()) return path;
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(file.parent_path(), ec);
  return ec ? path : Utf8Path(folder / file.filename());
#endif
}

int ApplyRestrictions(sqlite3* db, StatementGuard& guard) {
  // Each of these is needed: defensive mode alone still fires a planted
  // trigger and runs a planted view.
  for (const auto& [option, value] : {std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1}, std::pair{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                     std::pair{SQLITE_DBCONFIG_ENABLE_TRIGGER, 0}, std::pair{SQLITE_DBCONFIG_ENABLE_VIEW, 0}}) {
    if (const int rc = SetFlag(db, option, value); rc != SQLITE_OK) return rc;
  }
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kLongestValue);
  if (sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1) > kLongestValue) return SQLITE_MISUSE;
  if (const int rc = sqlite3_trace_v2(db, SQLITE_TRACE_STMT, OnStatement, &guard); rc != SQLITE_OK) return rc;
  sqlite3_progress_handler(db, kStepsPerCheck, OnProgress, &guard);
  return SQLITE_OK;
}

int OpenGuarded(const std::string& path, int flags, StatementGuard& guard, sqlite3*& db, std::string& refused) {
  db = nullptr;
  refused = RefusedDatabaseFile(path);
  if (!refused.empty()) return SQLITE_CANTOPEN_SYMLINK;
  const std::string resolved = ResolvedDatabasePath(path);
  int rc = sqlite3_open_v2(resolved.c_str(), &db, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) return db ? sqlite3_extended_errcode(db) : rc;
  sqlite3_extended_result_codes(db, 1);
  return ApplyRestrictions(db, guard);
}

}  // namespace orvana
