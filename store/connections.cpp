// The read and the write connection of the record store.
#include <sqlite3.h>

#include <functional>
#include <string>

#include "app/os_error_text.h"
#include "store/guarded_connection.h"
#include "store/record_store.h"
#include "store/sql_statement.h"

namespace orvana {

namespace {

constexpr const char* kErrorSource = "SQLite";
// Long enough to ride out another connection's commit or checkpoint, short
// enough that a stuck peer cannot freeze the window for long.
constexpr int kBusyTimeoutMs = 5000;

struct OpenFailure {
  int code = SQLITE_CANTOPEN;
  std::string description = "unable to open database file";
  int systemError = 0;  // the OS's own error behind it, 0 when none was kept
};

// Reads the file header at once, so a file that is not a database fails here
// rather than in the first query.
void PrepareConnection(sqlite3* db, bool readOnly) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  ExecSql(db, "SELECT count(*) FROM sqlite_master;");
  // In WAL mode FULL syncs the log at every commit: a row reported stored
  // survives a power cut.
  if (!readOnly) ExecSql(db, "PRAGMA synchronous=FULL;");
}

// Never creates the file: a missing database must fail, not be replaced by an
// empty one. An empty path would give SQLite's private temporary database.
sqlite3* OpenDatabase(const std::string& path, bool readOnly, StatementGuard& guard, OpenFailure& failure) {
  if (path.empty()) return nullptr;
  sqlite3* db = nullptr;
  std::string refused;
  const int rc = OpenGuarded(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, guard, db, refused);
  if (rc == SQLITE_OK) {
    try {
      PrepareConnection(db, readOnly);
      return db;
    } catch (const SqlError& e) {
      failure.code = e.code();
      failure.description = e.what();
    }
  } else {
    failure.code = rc;
    failure.description = !refused.empty()                            ? refused
                          : db && sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errmsg(db)
                                                                     : sqlite3_errstr(rc);
  }
  // "unable to open database file" alone does not say whether the file is
  // missing, the folder read-only or the disk full; the OS's error does.
  if (db) failure.systemError = sqlite3_system_errno(db);
  sqlite3_close_v2(db);
  return nullptr;
}

std::string ErrorParts(int code, const std::string& description) {
  return "-" + std::to_string(code) + "-" + description + "-" + kErrorSource;
}

// The failure as the log says it: SQLite's words, its code and the OS's.
std::string CauseText(const OpenFailure& failure) {
  std::string cause = failure.description + " (" + std::to_string(failure.code) + ")";
  if (failure.systemError != 0) cause += ": " + OsErrorText(failure.systemError);
  return cause;
}

void ShowMessage(AppContext& app, const std::string& text) {
  if (app.ui) app.ui->MessageBox(text, MessageKind::Error);
}

// recover: called with the failure code; true when it replaced a damaged
// file, so one more open is worth trying.
bool OpenConnection(AppContext& app, sqlite3*& conn, StatementGuard& guard, StatementCache& kept, bool readOnly,
                    const std::function<bool(int)>& recover, OpenFailure& failure) {
  // A connection whose file was deleted or replaced is discarded, so the
  // program picks the file up again once it is back.
  if (conn) {
    if (!DatabaseFileMoved(conn)) return true;
    kept.Clear();
    sqlite3_close_v2(conn);
    conn = nullptr;
  }
  conn = OpenDatabase(app.cfg.databaseFile, readOnly, guard, failure);
  if (conn) return true;
  if (recover(failure.code)) {
    failure = OpenFailure();
    conn = OpenDatabase(app.cfg.databaseFile, readOnly, guard, failure);
    if (conn) return true;
  }
  return false;
}

bool CloseConnection(AppContext& app, sqlite3*& conn, StatementCache& kept, const char* operation) {
  if (!conn) return true;
  kept.Clear();
  if (sqlite3_close(conn) != SQLITE_OK) {
    ShowMessage(app, std::string("Fehler beim Schließen der Verbindung in ") + operation +
                         ErrorParts(sqlite3_extended_errcode(conn), sqlite3_errmsg(conn)));
    return false;
  }
  conn = nullptr;
  return true;
}

}  // namespace

void RecordStore::EndLookups() {
  if (lookupHolds_ > 0 && --lookupHolds_ == 0) CloseReadConnection();
}

RecordStore::~RecordStore() {
  readStatements_.Clear();
  writeStatements_.Clear();
  sqlite3_close_v2(readConnection_);
  sqlite3_close_v2(writeConnection_);
}

// A damaged file is replaced only while no connection holds it.
void RecordStore::PrepareOnce() {
  if (!prepared_ || (damaged_ && !readConnection_ && !writeConnection_)) PrepareDatabaseFile();
}

bool RecordStore::RecoverFromOpenFailure(int code) {
  NoteFailure(code);
  if (!damaged_ || readConnection_ || writeConnection_) return false;
  PrepareDatabaseFile();
  return true;
}

// The export looks the store up once per recording, and the records page
// after every request: a database that stays away must not raise a box or a
// log line each time. So each failure is said once (log and window), again
// only when its cause changes, and the window hears when it opens again.
bool RecordStore::Opened(bool opened, const char* operation, const OpenFailureText& failure) {
  if (opened) {
    if (!openFailure_.empty()) {
      openFailure_.clear();
      app_.WriteLog("Database opens again: " + app_.cfg.databaseFile);
      if (app_.ui) app_.ui->DatabaseOpened();
    }
    return true;
  }
  if (failure.cause == openFailure_) return false;
  openFailure_ = failure.cause;
  app_.WriteLog(std::string("Database cannot be opened (") + operation + "): " + failure.cause + ", " +
                app_.cfg.databaseFile);
  if (app_.ui) app_.ui->DatabaseUnavailable(failure.box);
  return false;
}

bool RecordStore::OpenOne(bool readOnly) {
  PrepareOnce();
  const char* operation = readOnly ? "OpenConnReadAC" : "OpenConnWriteAC";
  OpenFailure failure;
  const bool opened =
      OpenConnection(app_, readOnly ? readConnection_ : writeConnection_, readOnly ? readGuard_ : writeGuard_,
                     readOnly ? readStatements_ : writeStatements_, readOnly,
                     [this](int code) { return RecoverFromOpenFailure(code); }, failure);
  OpenFailureText said;
  if (!opened) {
    said.cause = app_.cfg.databaseFile.empty() ? std::string("no database file") : CauseText(failure);
    said.box = std::string("Fehler beim Verbindungsaufbau in ") + operation + ErrorParts(failure.code, failure.description);
  }
  return Opened(opened, operation, said);
}

bool RecordStore::OpenReadConnection() { return OpenOne(true); }

bool RecordStore::OpenWriteConnection() { return OpenOne(false); }

bool RecordStore::CloseReadConnection() { return CloseConnection(app_, readConnection_, readStatements_, "CloseConnReadAC"); }

bool RecordStore::CloseWriteConnection() { return CloseConnection(app_, writeConnection_, writeStatements_, "CloseConnWriteAC"); }

}  // namespace orvana
