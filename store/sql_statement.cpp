/*
 * Wraps one sqlite3_stmt for its lifetime. The first constructor prepares and owns it; the second
 * borrows it from a StatementCache and owns only a fallback it prepares itself. Each engine call
 * that returns a code goes through Check, which raises SqlError with the connection's extended
 * code and message. The destructor finalizes an owned statement but only resets and unbinds a
 * borrowed one for the cache's next user.
 */
#include "store/sql_statement.h"

#include <sqlite3.h>

#include <charconv>

#include "store/statement_cache.h"

namespace orvana {

SqlStatement::SqlStatement(sqlite3* db, const char* sql) : db_(db) {
  if (!db) throw SqlError(SQLITE_MISUSE, "no database connection");
  Check(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr));
}

SqlStatement::SqlStatement(sqlite3* db, StatementCache& cache, const char* sql) : db_(db) {
  if (!db) throw SqlError(SQLITE_MISUSE, "no database connection");
  stmt_ = cache.Get(db, sql);
  // Only a statement handed out by the cache is borrowed; if the fallback prepare below succeeds,
  // this object owns and finalizes it.
  if (stmt_) {
    borrowed_ = true;
    return;
  }
  // Prepared again here only to report why it cannot be.
  Check(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr));
}

SqlStatement::~SqlStatement() {
  if (!borrowed_) {
    sqlite3_finalize(stmt_);
    return;
  }
  // Ends the statement's read transaction, so a kept statement holds no
  // snapshot of the database between uses.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

void SqlStatement::Check(int rc) const {
  if (rc == SQLITE_OK) return;
  const int code = sqlite3_extended_errcode(db_);
  const char* msg = sqlite3_errmsg(db_);
  // The extended code is preferred, with rc used when the connection reports SQLITE_OK, and
  // sqlite3_errstr(rc) used when there is no message.
  throw SqlError(code != SQLITE_OK ? code : rc, msg ? msg : sqlite3_errstr(rc));
}

void SqlStatement::BindInt(int index, int64_t value) { Check(sqlite3_bind_int64(stmt_, index, value)); }

void SqlStatement::BindText(int index, const std::string& value) {
  Check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqlStatement::BindReal(int index, double value) { Check(sqlite3_bind_double(stmt_, index, value)); }

void SqlStatement::BindNull(int index) { Check(sqlite3_bind_null(stmt_, index)); }

// Any code other than ROW or DONE goes to Check, which raises SqlError.
bool SqlStatement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Check(rc);
  return false;
}

int SqlStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string SqlStatement::ColumnName(int col) const {
  const char* name = sqlite3_column_name(stmt_, col);
  return name ? name : "";
}

bool SqlStatement::ColumnIsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

int64_t SqlStatement::ColumnInt(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string SqlStatement::ColumnText(int col) const {
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return std::to_string(sqlite3_column_int64(stmt_, col));
    case SQLITE_FLOAT: {
      char buf[64];
      auto res = std::to_chars(buf, buf + sizeof buf, sqlite3_column_double(stmt_, col));
      return std::string(buf, res.ptr);
    }
    default: {
      // Text and blob cells arrive here as raw bytes, embedded zeros kept. The byte count is read
      // after sqlite3_column_blob, as SQLite requires, and a zero-length blob gives a null
      // pointer, hence the empty result.
      const void* data = sqlite3_column_blob(stmt_, col);
      const int size = sqlite3_column_bytes(stmt_, col);
      return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
    }
  }
}

// prepare_v2 compiles only the first statement in sql, so only that one runs; its rows are stepped
// through and discarded.
void ExecSql(sqlite3* db, const char* sql) {
  SqlStatement stmt(db, sql);
  while (stmt.Step()) {
  }
}

bool DatabaseFileMoved(sqlite3* db) {
  int moved = 0;
  // A failing file control, such as SQLITE_NOTFOUND from a VFS that cannot tell, reads as not
  // moved.
  return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

}  // namespace orvana
