#pragma once
// A prepared statement that is finalized when it goes out of scope, so no
// failure path can leave a statement open and make a later close fail.
// Every failure raises SqlError with the engine's description.
#include <cstdint>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace orvana {

class StatementCache;

class SqlError : public std::runtime_error {
 public:
  SqlError(int code, const std::string& description) : std::runtime_error(description), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

class SqlStatement {
 public:
  SqlStatement(sqlite3* db, const char* sql);
  // Borrows the cache's statement for `sql` (prepared on first use); it is
  // reset, not finalized, when this object goes.
  SqlStatement(sqlite3* db, StatementCache& cache, const char* sql);
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  // Parameters count from 1.
  void BindInt(int index, int64_t value);
  void BindText(int index, const std::string& value);
  void BindReal(int index, double value);
  void BindNull(int index);

  // True while a row is available, false when done.
  bool Step();

  int ColumnCount() const;
  std::string ColumnName(int col) const;
  bool ColumnIsNull(int col) const;
  int64_t ColumnInt(int col) const;
  // The cell as text: whole numbers in decimal, reals in their shortest exact
  // form, null as "".
  std::string ColumnText(int col) const;

  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool borrowed_ = false;
  void Check(int rc) const;
};

// Runs a statement that returns no rows of interest.
void ExecSql(sqlite3* db, const char* sql);

// True when the file the connection was opened on has since been deleted,
// renamed or replaced (where the platform can tell).
bool DatabaseFileMoved(sqlite3* db);

}  // namespace orvana
