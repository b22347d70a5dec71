// Once per process, before the first connection: the database file is
// checked, a damaged one (or one whose schema is not the program's, or a
// link or other file that is not plain) is replaced by a fresh copy of the
// template, and an older file gains the unique torsoid index.
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/native_path.h"
#include "app/template_copy.h"
#include "store/guarded_connection.h"
#include "store/record_store.h"
#include "store/schema_check.h"
#include "store/sql_statement.h"

namespace orvana {
namespace fs = std::filesystem;
namespace {

constexpr const char* kTemplate = "empty.db";
// Rows whose torsoid another (older) row already holds; NULLs never collide.
constexpr const char* kLaterTwins =
    "torsoid IS NOT NULL AND id NOT IN (SELECT MIN(id) FROM trecords WHERE torsoid IS NOT NULL GROUP BY torsoid)";

// The check reads every page once: a large file on a slow disk may take
// more than a statement's usual budget. A close still ends it.
constexpr std::chrono::milliseconds kCheckBudget{60000};

// The journal files that belong to a database and go where it goes.
constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

// SQLITE_CANTOPEN_SYMLINK also stands for anything else that is not a plain
// file, refused before the open (OpenGuarded).
bool IsDamage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || code == SQLITE_CANTOPEN_SYMLINK;
}

class Connection {
 public:
  Connection(const std::string& path, const CloseRequest* closing) : guard_(closing, kCheckBudget) {
    code_ = OpenGuarded(path, SQLITE_OPEN_READWRITE, guard_, db_, refused_);
    if (code_ != SQLITE_OK) return;
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* get() const { return code_ == SQLITE_OK ? db_ : nullptr; }
  int code() const { return code_; }
  // What stood at the path or a journal's instead of a plain file, when the
  // open refused it.
  const std::string& refused() const { return refused_; }

 private:
  StatementGuard guard_;
  sqlite3* db_ = nullptr;
  int code_ = SQLITE_OK;
  std::string refused_;
};

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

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

// The file as an SQLite URI that opens it immutable: read without locks,
// journal or shared memory, so a disk too full for a -shm file can still be
// checked.
std::string ImmutableUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  // A Windows drive path reads as "/C:/...".
  if (path.size() > 1 && path[1] == ':') uri += '/';
  for (unsigned char ch : path) {
    if (ch == '\\') ch = '/';
    if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~' || ch == '/' || ch == ':') {
      uri += static_cast<char>(ch);
    } else {
      uri += '%';
      uri += kHex[ch >> 4];
      uri += kHex[ch & 15];
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

std::string CheckDatabaseCopy(const std::string& path) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(ImmutableUri(path).c_str(), &db,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr);
  std::string verdict;
  if (rc != SQLITE_OK) {
    verdict = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  } else {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    try {
      verdict = QuickCheck(db);
    } catch (const SqlError& e) {
      verdict = e.what();
    }
  }
  sqlite3_close_v2(db);
  return verdict == "ok" ? std::string() : "the copy is not a sound database: " + verdict;
}

void RecordStore::PrepareDatabaseFile() {
  prepared_ = true;
  damaged_ = false;
  const std::string& path = app_.cfg.databaseFile;
  if (path.empty()) return;
  // Refused before SQLite opens anything: through a link it would read and
  // write some other file than the data folder's, and a FIFO or device
  // would fail every open without ever counting as damage.
  if (const std::string refused = RefusedDatabaseFile(path); !refused.empty()) {
    ReplaceDamagedFile(refused);
    return;
  }
  if (!Exists(NativePath(path))) return;  // reported by the open, as ever
  std::string damage;
  try {
    Connection conn(path, &app_.closing);
    if (!conn.get()) {
      // A link put in place since the look above; anything else (locked,
      // read-only, ...) the open reports.
      if (conn.code() == SQLITE_CANTOPEN_SYMLINK)
        damage = conn.refused().empty() ? path + " is a symbolic link" : conn.refused();
    } else if (const std::string foreign = ForeignSchema(conn.get()); !foreign.empty()) {
      damage = "not the program's schema: " + foreign;
    } else if (const std::string verdict = QuickCheck(conn.get()); verdict != "ok") {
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
  readStatements_.Clear();
  writeStatements_.Clear();
  sqlite3_close_v2(readConnection_);
  sqlite3_close_v2(writeConnection_);
  readConnection_ = writeConnection_ = nullptr;
  const fs::path db = NativePath(app_.cfg.databaseFile);
  const fs::path aside = db.parent_path() / DatedName(app_.clock.LocalNow());
  std::error_code ec;
  if (Exists(aside)) {
    app_.WriteLog("DB-File damaged (" + why + "), could not be moved aside: " + Utf8Path(aside) + " exists");
    return;
  }
  // A rename moves a link itself, never what it leads to.
  if (Exists(db)) fs::rename(db, aside, ec);
  if (ec) {
    app_.WriteLog("DB-File damaged (" + why + "), could not be moved aside: " + ec.message());
    return;
  }
  // The journal files belong to the damaged file and go with it.
  for (const char* suffix : kJournalSuffixes) {
    std::error_code ignored;
    fs::path from = db, to = aside;
    from += suffix;
    to += suffix;
    if (Exists(from)) fs::rename(from, to, ignored);
  }
  app_.WriteLog("DB-File damaged (" + why + "), moved aside to: " + Utf8Path(aside));

  const std::string source = Utf8Path(NativePath(app_.os.ProgramFolder()) / kTemplate);
  const std::string error = CopyTemplateInto(source, app_.cfg.databaseFile, true, CheckDatabaseCopy);
  if (!error.empty()) app_.WriteLog("DB-File creation FAILED: " + error + ", " + app_.cfg.databaseFile);
  else app_.WriteLog("DB-File created from the template: " + app_.cfg.databaseFile);
}

}  // namespace orvana
