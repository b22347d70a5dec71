#pragma once
// Prepared statements kept for one connection, so a statement that runs once
// per recording is compiled once per connection instead of once per call.
// They must all be finalized before their connection can close.
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orvana {

class StatementCache {
 public:
  StatementCache() = default;
  ~StatementCache() { Clear(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The statement for `sql` (compared by address: callers pass their
  // constants) on `db`, prepared on first use; nullptr when it cannot be.
  sqlite3_stmt* Get(sqlite3* db, const char* sql);
  // Finalizes every statement; call before the connection closes.
  void Clear();

 private:
  sqlite3* db_ = nullptr;
  std::vector<std::pair<const char*, sqlite3_stmt*>> kept_;
};

}  // namespace orvana
