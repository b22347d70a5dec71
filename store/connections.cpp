// The read and the write connection of the record store.
#include <sqlite3.h>

#include <functional>
#include <string>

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
  sqlite3_close_v2(db);
  return nullptr;
}

std::string ErrorParts(int code, const std::string& description) {
  return "-" + std::to_string(code) + "-" + description + "-" + kErrorSource;
}

void ShowMessage(AppContext& app, const std::string& text) {
  if (app.ui) app.ui->MessageBox(text, MessageKind::Error);
}

// recover: called with the failure code; true when it replaced a damaged
// file, so one more open is worth trying.
bool OpenConnection(AppContext& app, sqlite3*& conn, StatementGuard& guard, StatementCache& kept, const char* operation,
                    bool readOnly, const std::function<bool(int)>& recover) {
  // A connection whose file was deleted or replaced is discarded, so the
  // program picks the file up again once it is back.
  if (conn) {
    if (!DatabaseFileMoved(conn)) return true;
    kept.Clear();
    sqlite3_close_v2(conn);
    conn = nullptr;
  }
  OpenFailure failure;
  conn = OpenDatabase(app.cfg.databaseFile, readOnly, guard, failure);
  if (conn) return true;
  if (recover(failure.code)) {
    failure = OpenFailure();
    conn = OpenDatabase(app.cfg.databaseFile, readOnly, guard, failure);
    if (conn) return true;
  }
  ShowMessage(app, std::string("Fehler beim Verbindungsaufbau in ") + operation +
                       ErrorParts(failure.code, failure.description));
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

bool RecordStore::OpenReadConnection() {
  PrepareOnce();
  return OpenConnection(app_, readConnection_, readGuard_, readStatements_, "OpenConnReadAC", true,
                        [this](int code) { return RecoverFromOpenFailure(code); });
}

bool RecordStore::OpenWriteConnection() {
  PrepareOnce();
  return OpenConnection(app_, writeConnection_, writeGuard_, writeStatements_, "OpenConnWriteAC", false,
                        [this](int code) { return RecoverFromOpenFailure(code); });
}

bool RecordStore::CloseReadConnection() { return CloseConnection(app_, readConnection_, readStatements_, "CloseConnReadAC"); }

bool RecordStore::CloseWriteConnection() { return CloseConnection(app_, writeConnection_, writeStatements_, "CloseConnWriteAC"); }

}  // namespace orvana
