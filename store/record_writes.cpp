// Inserts on the write connection.
#include <sqlite3.h>

#include <limits>
#include <string>

#include "app/core_api.h"
#include "formats/json.h"
#include "store/delivered_value.h"
#include "store/record_store.h"
#include "store/sql_statement.h"
#include "store/user_fields.h"

namespace orvana {

namespace {

// The recording's own values, in the order they are set, each from the DB
// dictionary key of the same name.
constexpr const char* kDeliveredColumns[] = {
    "torsoid", "type",   "serial",  "cycle",   "name", "program",   "outcome", "start",   "end",     "duration",
    "baseid",  "process", "release", "user",   "timestamp", "notes", "inifile", "lnkfile", "pdffile"};

constexpr const char* kInsertRecord =
    "INSERT INTO trecords (\"torsoid\", \"type\", \"serial\", \"cycle\", \"name\", \"program\", \"outcome\", "
    "\"start\", \"end\", \"duration\", \"baseid\", \"process\", \"release\", \"user\", \"timestamp\", \"notes\", "
    "\"inifile\", \"lnkfile\", \"pdffile\", \"ts_request\", \"usrflds\") "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";

constexpr const char* kInsertJson = "INSERT INTO tjson (\"dbrefid\", \"json\") VALUES (?, ?);";

// Rolls back unless released, so a row whose id could not be reported is not
// left behind either. A savepoint rather than BEGIN, so the insert also
// nests inside a record pair (BeginRecordPair) without ending it early.
class WriteSavepoint {
 public:
  explicit WriteSavepoint(sqlite3* db) : db_(db) { ExecSql(db_, "SAVEPOINT write_record;"); }
  ~WriteSavepoint() {
    if (released_) return;
    sqlite3_exec(db_, "ROLLBACK TO write_record;", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "RELEASE write_record;", nullptr, nullptr, nullptr);
  }
  WriteSavepoint(const WriteSavepoint&) = delete;
  WriteSavepoint& operator=(const WriteSavepoint&) = delete;
  void Commit() {
    ExecSql(db_, "RELEASE write_record;");
    released_ = true;
  }

 private:
  sqlite3* db_;
  bool released_ = false;
};

// A row written through a connection whose file was deleted would be
// reported stored and then vanish with the unlinked file.
void RequireTarget(sqlite3* db, const DictionaryPtr& dbDict) {
  if (!dbDict) throw SqlError(SQLITE_MISUSE, "no recording data");
  if (DatabaseFileMoved(db)) throw SqlError(SQLITE_CANTOPEN, "the database file was removed or replaced");
}

int32_t InsertRecord(AppContext& app, sqlite3* db, StatementCache& kept, const DictionaryPtr& dbDict) {
  RequireTarget(db, dbDict);
  const std::string tsRequest = GetUtcTimestamp(app);
  const std::string userFields = BuildUserFieldText(DeliveredField(dbDict, "userfields"));

  WriteSavepoint tx(db);
  SqlStatement stmt(db, kept, kInsertRecord);
  int index = 1;
  for (const char* column : kDeliveredColumns) BindDeliveredValue(stmt, index++, DeliveredField(dbDict, column));
  stmt.BindText(index++, tsRequest);
  stmt.BindText(index++, userFields);
  stmt.Step();
  const int64_t id = sqlite3_last_insert_rowid(db);
  if (id <= 0 || id > std::numeric_limits<int32_t>::max())
    throw SqlError(SQLITE_FULL, "record id " + std::to_string(id) + " is outside the 32-bit range");
  tx.Commit();
  return static_cast<int32_t>(id);
}

void InsertJson(sqlite3* db, StatementCache& kept, const DictionaryPtr& dbDict, int32_t dbrefid) {
  RequireTarget(db, dbDict);
  SqlStatement stmt(db, kept, kInsertJson);
  stmt.BindInt(1, dbrefid);
  stmt.BindText(2, ConvertToJson(JsonValue(dbDict)));
  stmt.Step();
}

// Both writers report under the first writer's name; the log readers know
// the pair by that text.
void LogWriteFailure(AppContext& app, const std::string& description, const DictionaryPtr& dbDict) {
  try {
    app.WriteLog("Failure In WriteSingleRecord: " + description);
    app.WriteLog("Corresponding data: " + (dbDict ? ConvertToJson(JsonValue(dbDict)) : std::string()));
  } catch (const std::exception&) {
    // the log is the last resort; nothing further to report to
  }
}

}  // namespace

int32_t RecordStore::WriteSingleRecord(const DictionaryPtr& dbDict) {
  if (!writeConnection_) return 0;
  try {
    return InsertRecord(app_, writeConnection_, writeStatements_, dbDict);
  } catch (const SqlError& e) {
    NoteFailure(e.code());
    LogWriteFailure(app_, e.what(), dbDict);
    return 0;
  } catch (const std::exception& e) {
    LogWriteFailure(app_, e.what(), dbDict);
    return 0;
  }
}

bool RecordStore::WriteJsonRecord(const DictionaryPtr& dbDict, int32_t dbrefid) {
  if (!writeConnection_) return false;
  try {
    InsertJson(writeConnection_, writeStatements_, dbDict, dbrefid);
    return true;
  } catch (const SqlError& e) {
    NoteFailure(e.code());
    LogWriteFailure(app_, e.what(), dbDict);
    return false;
  } catch (const std::exception& e) {
    LogWriteFailure(app_, e.what(), dbDict);
    return false;
  }
}

bool RecordStore::BeginRecordPair() {
  if (!writeConnection_ || !sqlite3_get_autocommit(writeConnection_)) return false;
  try {
    ExecSql(writeConnection_, "BEGIN IMMEDIATE;");
    return true;
  } catch (const SqlError& e) {
    NoteFailure(e.code());
    LogWriteFailure(app_, e.what(), nullptr);
    return false;
  }
}

void RecordStore::RollbackRecordPair() {
  if (!writeConnection_ || sqlite3_get_autocommit(writeConnection_)) return;
  sqlite3_exec(writeConnection_, "ROLLBACK;", nullptr, nullptr, nullptr);
}

bool RecordStore::CommitRecordPair() {
  if (!writeConnection_ || sqlite3_get_autocommit(writeConnection_)) return false;
  try {
    ExecSql(writeConnection_, "COMMIT;");
    return true;
  } catch (const std::exception& e) {
    sqlite3_exec(writeConnection_, "ROLLBACK;", nullptr, nullptr, nullptr);
    LogWriteFailure(app_, e.what(), nullptr);
    return false;
  }
}

}  // namespace orvana
