#include "store/statement_cache.h"

#include <sqlite3.h>

namespace orvana {

sqlite3_stmt* StatementCache::Get(sqlite3* db, const char* sql) {
  if (!db) return nullptr;
  // A statement of another (or a reopened) connection is of no use.
  if (db != db_) {
    Clear();
    db_ = db;
  }
  for (const auto& [text, stmt] : kept_) {
    if (text == sql) return stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  kept_.emplace_back(sql, stmt);
  return stmt;
}

void StatementCache::Clear() {
  for (const auto& entry : kept_) sqlite3_finalize(entry.second);
  kept_.clear();
  db_ = nullptr;
}

}  // namespace orvana
