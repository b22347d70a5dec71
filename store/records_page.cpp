// The records view's page: record ids in ranges of twenty from the largest
// id down, so gaps in the ids give shorter pages.
#include <limits>
#include <string>

#include "store/record_store.h"
#include "store/sql_statement.h"

namespace orvana {

namespace {

constexpr int64_t kPageSize = 20;

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// M / 20 + 0.49 rounded to a whole number, worked in hundredths so no
// floating-point rounding enters; the same as M / 20 rounded up for M > 0.
int32_t PageCount(int64_t maxId) {
  if (maxId == 0) return 1;
  return static_cast<int32_t>(FloorDiv(maxId * 5 + 49 + 50, 100));
}

int32_t ReadMaxId(sqlite3* db) {
  SqlStatement stmt(db, "SELECT MAX(id) as maxid FROM trecords;");
  if (!stmt.Step() || stmt.ColumnIsNull(0)) return 0;
  const int64_t v = stmt.ColumnInt(0);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw SqlError(0, "value out of range");
  return static_cast<int32_t>(v);
}

void ReadRows(sqlite3* db, RecordsPage& page) {
  SqlStatement stmt(db, "SELECT * FROM trecords WHERE id > ? AND id <= ? ORDER BY id DESC;");
  const int count = stmt.ColumnCount();
  for (int c = 0; c < count; ++c) page.columns.push_back(stmt.ColumnName(c));
  if (page.maxId == 0) return;
  const int64_t upper = int64_t{page.maxId} - (int64_t{page.page} - 1) * kPageSize;
  const int64_t lower = int64_t{page.maxId} - int64_t{page.page} * kPageSize;
  stmt.BindInt(1, lower);
  stmt.BindInt(2, upper);
  while (stmt.Step()) {
    std::vector<std::string> row;
    row.reserve(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) row.push_back(stmt.ColumnText(c));
    page.rows.push_back(std::move(row));
  }
}

}  // namespace

RecordsPage RecordStore::QueryRecordsPage(int32_t page) {
  RecordsPage result;
  result.page = page;
  OpenReadConnection();
  if (readConnection_) {
    // A failing step is skipped like the view always did: no largest id
    // leaves an empty page, a failing row query leaves the page without rows.
    try {
      result.maxId = ReadMaxId(readConnection_);
      result.pageCount = PageCount(result.maxId);
    } catch (const std::exception&) {
      result.maxId = 0;
    }
    try {
      ReadRows(readConnection_, result);
    } catch (const std::exception&) {
      result.rows.clear();
    }
  }
  CloseReadConnection();
  return result;
}

int64_t RecordStore::CountRecords() {
  const bool wasOpen = readConnection_ != nullptr;
  if (!wasOpen) OpenReadConnection();
  int64_t count = -1;
  if (readConnection_) {
    try {
      SqlStatement stmt(readConnection_, "SELECT COUNT(*) FROM trecords;");
      if (stmt.Step()) count = stmt.ColumnInt(0);
    } catch (const std::exception&) {
      count = -1;
    }
  }
  if (!wasOpen) CloseReadConnection();
  return count;
}

}  // namespace orvana
