// The records view's page: id ranges of twenty from the largest id down.
#include <numeric>

#include "store_fixture.h"

namespace orvana::test {
namespace {

class RecordsPageTest : public StoreTest {
 protected:
  // Rows with ids 1..count, then the listed ids deleted; written in one
  // transaction behind the store's back, since only the reading is tested.
  void Fill(int count, std::pair<int, int> deleted = {0, -1}) {
    SideConnection db(DbPath());
    // Clearing sqlite_sequence restarts the AUTOINCREMENT counter, so each call yields ids
    // 1..count even when the loop of cases refills the table.
    db.Exec("DELETE FROM trecords; DELETE FROM sqlite_sequence; BEGIN;");
    for (int i = 1; i <= count; ++i)
      db.Exec("INSERT INTO trecords (torsoid, baseid) VALUES (" + std::to_string(1000 + i) + ", 'B');");
    // The default pair {0, -1} makes BETWEEN an empty range, so nothing is deleted.
    db.Exec("COMMIT; DELETE FROM trecords WHERE id BETWEEN " + std::to_string(deleted.first) + " AND " +
            std::to_string(deleted.second));
  }
  static std::vector<int> Ids(const RecordsPage& p) {
    std::vector<int> ids;
    // Column 0 is id, delivered as text like every other cell.
    for (const auto& row : p.rows) ids.push_back(std::stoi(row.at(0)));
    return ids;
  }
  static std::vector<int> Down(int from, int to) {
    std::vector<int> v;
    for (int i = from; i >= to; --i) v.push_back(i);
    return v;
  }
  static std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

// Even an empty table has one page and still lists all 22 column names. The read connection is
// closed again afterwards.
TEST_F(RecordsPageTest, EmptyTableGivesOnePageWithoutRows) {
  const RecordsPage p = store.QueryRecordsPage(1);
  EXPECT_EQ(p.maxId, 0);
  EXPECT_EQ(p.pageCount, 1);
  EXPECT_EQ(p.page, 1);
  EXPECT_TRUE(p.rows.empty());
  EXPECT_EQ(p.columns.size(), 22u);
  EXPECT_EQ(store.ReadConnection(), nullptr);
  EXPECT_TRUE(ui.boxes.empty());
}

struct PageCase {
  int rows;
  std::pair<int, int> deleted;
  int page;
  int pageCount;
  std::vector<int> ids;
};

// Each page covers twenty ids counted down from maxId, whatever rows still exist. For 25 rows with
// ids 11..15 deleted, page 1 spans ids 25..6 and shows only fifteen rows, and page 2 spans 5..1.
// In these cases pageCount equals maxId/20 rounded up: 21 gives 2 and 100 gives 5. A page past the
// end (20 rows, page 2) is reported as asked, with no rows.
TEST_F(RecordsPageTest, PagesAreIdRangesNewestFirst) {
  const PageCase cases[] = {
      {20, {0, -1}, 1, 1, Down(20, 1)},
      {21, {0, -1}, 1, 2, Down(21, 2)},
      {21, {0, -1}, 2, 2, {1}},
      {40, {0, -1}, 2, 2, Down(20, 1)},
      {41, {0, -1}, 1, 3, Down(41, 22)},
      {41, {0, -1}, 3, 3, {1}},
      {25, {11, 15}, 1, 2, Join(Down(25, 16), Down(10, 6))},
      {25, {11, 15}, 2, 2, Down(5, 1)},
      {100, {0, -1}, 3, 5, Down(60, 41)},
      {20, {0, -1}, 2, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, page " + std::to_string(c.page));
    Fill(c.rows, c.deleted);
    const RecordsPage p = store.QueryRecordsPage(c.page);
    // maxId is the largest id, not the row count; it stays 25 because only ids below it were
    // deleted.
    EXPECT_EQ(p.maxId, c.rows);
    EXPECT_EQ(p.pageCount, c.pageCount);
    EXPECT_EQ(p.page, c.page);
    EXPECT_EQ(Ids(p), c.ids);
  }
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(RecordsPageTest, ColumnsInTableOrderAndCellsAsText) {
  ASSERT_EQ(Store(Recording(1001)), 1);
  const RecordsPage p = store.QueryRecordsPage(1);
  const std::vector<std::string> columns = {
      "id",      "torsoid", "type",    "serial",  "cycle",     "name",  "program", "outcome",
      "start",   "end",     "duration", "baseid", "process",   "release", "user",  "timestamp",
      "notes",   "usrflds", "inifile", "lnkfile", "pdffile",   "ts_request"};
  EXPECT_EQ(p.columns, columns);
  ASSERT_EQ(p.rows.size(), 1u);
  const auto& row = p.rows[0];
  ASSERT_EQ(row.size(), columns.size());
  EXPECT_EQ(row[0], "1");
  EXPECT_EQ(row[1], "1001");
  EXPECT_EQ(row[3], "0134");
  EXPECT_EQ(row[10], "60.5");
  EXPECT_EQ(row[16], "") << "null shows as empty text";
  // The last four cells are inifile, lnkfile, pdffile and ts_request, counted back from the end.
  EXPECT_EQ(row[row.size() - 2], "/pdf/B1001.pdf");
  EXPECT_EQ(row[row.size() - 3], "") << "lnkfile";
  EXPECT_EQ(row[row.size() - 4], "/link/B1001.ini");
  EXPECT_EQ(row.back(), GetUtcTimestamp(app));
}

// Without the file, the read open fails and shows exactly one box. The page still comes back empty
// with pageCount 1 instead of failing.
TEST_F(RecordsPageTest, MissingDatabaseGivesAnEmptyPageAfterTheOpenMessage) {
  fs::remove(DbPath());
  const RecordsPage p = store.QueryRecordsPage(1);
  EXPECT_EQ(p.maxId, 0);
  EXPECT_EQ(p.pageCount, 1);
  EXPECT_TRUE(p.rows.empty());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].rfind("Fehler beim Verbindungsaufbau in OpenConnReadAC-", 0), 0u);
}

}  // namespace
}  // namespace orvana::test
