// Once per process, before the first connection: the database file is
// checked, a damaged one is replaced by a fresh copy of the template, and an
// older file gains the unique torsoid index.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "app/native_path.h"
#include "store/record_store.h"
#include "store/sql_statement.h"

namespace orvana {
namespace fs = std::filesystem;
namespace {

constexpr const char* kTemplate = "empty.db";
// Rows whose torsoid another (older) row already holds; NULLs never collide.
constexpr const char* kLaterTwins =
    "torsoid IS NOT NULL AND id NOT IN (SELECT MIN(id) FROM trecords WHERE torsoid IS NOT NULL GROUP BY torsoid)";

bool IsDamage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

class Connection {
 public:
  explicit Connection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      code_ = db_ ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
      return;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* get() const { return code_ == SQLITE_OK ? db_ : nullptr; }

 private:
  sqlite3* db_ = nullptr;
  int code_ = SQLITE_OK;
};

std::string FirstText(sqlite3* db, const char* sql) {
  SqlStatement stmt(db, sql);
  return stmt.Step() ? stmt.ColumnText(0) : std::string();
}

// The engine's own verdict on the file; "ok" when sound.
std::string QuickCheck(sqlite3* db) { return FirstText(db, "PRAGMA quick_check(1);"); }

// "" when nothing was to do, else what was done (for the log).
std::string MakeTorsoIdUnique(sqlite3* db) {
  // A file without the table is not one of ours to change; its queries fail
  // as they always did.
  if (FirstText(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'trecords';") != "1") return {};
  const std::string unique =
      FirstText(db, "SELECT \"unique\" FROM pragma_index_list('trecords') WHERE name = 'trecords_torsoid';");
  if (unique == "1") return {};
  ExecSql(db, "BEGIN IMMEDIATE;");
  try {
    const std::string twins = FirstText(db, (std::string("SELECT COUNT(*) FROM trecords WHERE ") + kLaterTwins).c_str());
    // Rows stored twice by an older program are kept, beside the table, so
    // the index can hold and nothing is lost.
    if (twins != "0") {
      ExecSql(db, "CREATE TABLE IF NOT EXISTS trecords_duplicates AS SELECT * FROM trecords WHERE 0;");
      ExecSql(db, (std::string("INSERT INTO trecords_duplicates SELECT * FROM trecords WHERE ") + kLaterTwins).c_str());
      ExecSql(db, (std::string("DELETE FROM trecords WHERE ") + kLaterTwins).c_str());
    }
    ExecSql(db, "DROP INDEX IF EXISTS trecords_torsoid;");
    ExecSql(db, "CREATE UNIQUE INDEX trecords_torsoid ON trecords (\"torsoid\");");
    ExecSql(db, "COMMIT;");
    return twins == "0" ? std::string("DB-File upgraded: torsoid index made unique")
                        : "DB-File upgraded: torsoid index made unique, " + twins +
                              " rows stored twice moved to table trecords_duplicates";
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    throw;
  }
}

std::string DatedName(const DateTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "data_damaged_%04d_%02d_%02d-%02d_%02d_%02d.db", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

}  // namespace

void RecordStore::PrepareDatabaseFile() {
  prepared_ = true;
  damaged_ = false;
  const std::string& path = app_.cfg.databaseFile;
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(NativePath(path), ec)) return;  // reported by the open, as ever
  std::string damage;
  try {
    Connection conn(path);
    if (!conn.get()) return;  // locked, read-only, ...: the open reports it
    const std::string verdict = QuickCheck(conn.get());
    if (verdict != "ok") {
      damage = verdict;
    } else {
      const std::string upgraded = MakeTorsoIdUnique(conn.get());
      if (!upgraded.empty()) app_.WriteLog(upgraded);
    }
  } catch (const SqlError& e) {
    if (IsDamage(e.code())) damage = e.what();
    else app_.WriteLog(std::string("DB-File check failed: ") + e.what());
  }
  if (!damage.empty()) ReplaceDamagedFile(damage);
}

void RecordStore::NoteFailure(int code) {
  if (IsDamage(code)) damaged_ = true;
}

void RecordStore::ReplaceDamagedFile(const std::string& why) {
  sqlite3_close_v2(readConnection_);
  sqlite3_close_v2(writeConnection_);
  readConnection_ = writeConnection_ = nullptr;
  const fs::path db = NativePath(app_.cfg.databaseFile);
  const fs::path aside = db.parent_path() / DatedName(app_.clock.LocalNow());
  std::error_code ec;
  if (fs::exists(aside, ec)) {
    app_.WriteLog("DB-File damaged (" + why + "), could not be moved aside: " + Utf8Path(aside) + " exists");
    return;
  }
  fs::rename(db, aside, ec);
  if (ec) {
    app_.WriteLog("DB-File damaged (" + why + "), could not be moved aside: " + ec.message());
    return;
  }
  // The journal files belong to the damaged file and go with it.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignored;
    fs::path from = db, to = aside;
    from += suffix;
    to += suffix;
    if (fs::exists(from, ignored)) fs::rename(from, to, ignored);
  }
  app_.WriteLog("DB-File damaged (" + why + "), moved aside to: " + Utf8Path(aside));

  fs::path part = db;
  part += ".part" + std::to_string(std::random_device{}());
  fs::copy_file(NativePath(app_.os.ProgramFolder()) / kTemplate, part, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(part, db, ec);
  std::error_code ignored;
  fs::remove(part, ignored);
  if (ec) app_.WriteLog("DB-File creation FAILED: " + ec.message() + ", " + app_.cfg.databaseFile);
  else app_.WriteLog("DB-File created from the template: " + app_.cfg.databaseFile);
}

}  // namespace orvana
