// Look-ups on the read connection (the export loop's on its write
// connection). Every failure gives the neutral result
// silently; the key is always bound, never written into the SQL text.
#include <limits>
#include <optional>
#include <string>

#include "store/record_store.h"
#include "store/sql_statement.h"

namespace orvana {

namespace {

constexpr const char* kFindTorsoId = "SELECT torsoid FROM trecords WHERE torsoid=?;";

// The first row's first cell as a 32-bit number; nullopt when there is no
// row, the cell is null or the value does not fit.
std::optional<int32_t> FirstInt32(SqlStatement& stmt, std::optional<int64_t> key) {
  if (key) stmt.BindInt(1, *key);
  if (!stmt.Step() || stmt.ColumnIsNull(0)) return std::nullopt;
  const int64_t v = stmt.ColumnInt(0);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw SqlError(0, "value out of range");
  return static_cast<int32_t>(v);
}

std::string FirstText(sqlite3* db, const char* sql, int64_t key) {
  if (!db) return {};
  try {
    SqlStatement stmt(db, sql);
    stmt.BindInt(1, key);
    return stmt.Step() ? stmt.ColumnText(0) : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

int32_t RecordStore::FindTorsoId(int32_t torsoid) {
  // Within the export loop the write connection is open and has seen every
  // row it committed; asking it spares the read connection from reading
  // again, after each commit, the pages that commit changed.
  const bool onWrite = lookupHolds_ > 0 && writeConnection_;
  if (!onWrite) OpenReadConnection();
  sqlite3* const conn = onWrite ? writeConnection_ : readConnection_;
  int32_t result = -1;
  if (conn) {
    try {
      SqlStatement stmt(conn, onWrite ? writeStatements_ : readStatements_, kFindTorsoId);
      result = FirstInt32(stmt, torsoid).value_or(0);
    } catch (const SqlError& e) {
      NoteFailure(e.code());
      result = -1;
    } catch (const std::exception&) {
      result = -1;
    }
  }
  if (lookupHolds_ == 0) CloseReadConnection();
  return result;
}

int32_t RecordStore::GetMaxRecordId() {
  if (!readConnection_) return -1;
  try {
    SqlStatement stmt(readConnection_, "SELECT Max(id) As max_reqid FROM trecords;");
    return FirstInt32(stmt, std::nullopt).value_or(0);
  } catch (const std::exception&) {
    return -1;
  }
}

std::string RecordStore::GetTsRequestById(int32_t id) {
  return FirstText(readConnection_, "SELECT ts_request FROM trecords WHERE id =?;", id);
}

std::string RecordStore::GetJsonByDbRefId(int32_t dbrefid) {
  return FirstText(readConnection_, "SELECT json FROM tjson WHERE dbrefid =? ORDER BY rowid LIMIT 1;", dbrefid);
}

}  // namespace orvana
