/*
 * Checks the records grid's paging against rows written directly into the SQLite file. Each page
 * shows ids in descending order over a span of 20 ids, counted down from the largest id, so gaps
 * in the ids make pages shorter. InsertIds writes the rows, ShownIds reads column 0 of fgView back
 * as numbers, and Range builds the expected descending list. Each test inserts rows before calling
 * w.Load(), which reads the table.
 */
#include <sqlite3.h>

#include "ui_fixture.h"

namespace orvana::test {
namespace {

class RecordsViewTest : public ::testing::Test {
 protected:
  WindowWorld w;

  // Rows with exactly these ids, written behind the store's back.
  void InsertIds(int from, int to) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(w.app.cfg.strDbFile.c_str(), &db), SQLITE_OK);
    // The busy timeout lets each insert wait up to 5 s for another connection's lock instead of
    // failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    // ?1 is bound once and reused for id, torsoid and every text column, so each row's values are
    // derived from its id; for example, id 7 gets baseid B7.
    sqlite3_prepare_v2(db,
                       "INSERT INTO trecords(id, torsoid, baseid, usrflds, inifile, lnkfile, pdffile, ts_request) "
                       "VALUES(?1, ?1, 'B' || ?1, 'uf' || ?1, 'ini' || ?1, 'lnk' || ?1, 'pdf' || ?1, "
                       "'2021-03-10 08:00:00');",
                       -1, &st, nullptr);
    for (int id = from; id <= to; ++id) {
      sqlite3_bind_int(st, 1, id);
      EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
      // Resetting lets the one prepared statement run again with the next id.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }

  std::vector<int> ShownIds() {
    auto* grid = w.Find<QTableWidget>("fgView");
    std::vector<int> ids;
    // Column 0 holds the id, as the header test checks.
    for (int r = 0; r < grid->rowCount(); ++r) ids.push_back(grid->item(r, 0)->text().toInt());
    return ids;
  }
  // Returns high down to low inclusive, the order in which the grid shows rows.
  static std::vector<int> Range(int high, int low) {
    std::vector<int> v;
    for (int i = high; i >= low; --i) v.push_back(i);
    return v;
  }
  QScrollBar* Scroll() { return w.Find<QScrollBar>("HScroll1"); }
};

TEST_F(RecordsViewTest, EmptyTableHidesGridScrollBarAndLabel) {
  frmMain& win = w.Load();
  EXPECT_FALSE(w.Find<QTableWidget>("fgView")->isVisibleTo(&win));
  EXPECT_FALSE(Scroll()->isVisibleTo(&win));
  EXPECT_FALSE(w.Find<QLabel>("lblscroll")->isVisibleTo(&win));
  // With no rows, the bar's range collapses to 1..1.
  EXPECT_EQ(Scroll()->minimum(), 1);
  EXPECT_EQ(Scroll()->maximum(), 1);
}

TEST_F(RecordsViewTest, PageCountsFollowTheLargestId) {
  struct Case {
    int rows, pages;
  };
  // Rows accumulate across cases: each case inserts only the ids beyond the previous case and then
  // reloads. For 21 rows, page 1 shows 21 down to 2. For 20 rows or fewer, max(1, …) keeps the low
  // end at 1.
  int inserted = 0;
  for (const Case& c : {Case{20, 1}, Case{21, 2}, Case{40, 2}, Case{41, 3}}) {
    SCOPED_TRACE(c.rows);
    InsertIds(inserted + 1, c.rows);
    inserted = c.rows;
    frmMain& win = w.Load();
    EXPECT_EQ(Scroll()->maximum(), c.pages);
    EXPECT_EQ(w.Text("lblscroll"), QString("Page 1 of %1").arg(c.pages));
    EXPECT_EQ(ShownIds(), Range(c.rows, std::max(1, c.rows - 19)));
    EXPECT_TRUE(w.Find<QTableWidget>("fgView")->isVisibleTo(&win));
  }
}

TEST_F(RecordsViewTest, HeaderRowNamesTheColumnsAndTheNewestRowIsSelected) {
  InsertIds(1, 21);
  w.Load();
  auto* grid = w.Find<QTableWidget>("fgView");
  ASSERT_GE(grid->columnCount(), 5);
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "id");
  // The columns are counted from the right: usrflds is five from the end and pdffile two from the
  // end.
  EXPECT_EQ(grid->horizontalHeaderItem(grid->columnCount() - 5)->text(), "usrflds");
  EXPECT_EQ(grid->horizontalHeaderItem(grid->columnCount() - 2)->text(), "pdffile");
  EXPECT_EQ(grid->currentRow(), 0);
  EXPECT_EQ(grid->selectedItems().size(), grid->columnCount());
  for (auto* item : grid->selectedItems()) EXPECT_EQ(item->row(), 0);
}

TEST_F(RecordsViewTest, ScrollingShowsIdRangesAndSetsTheLabel) {
  InsertIds(1, 21);
  w.Load();
  Scroll()->setValue(2);
  EXPECT_EQ(w.Text("lblscroll"), "Page 2 of 2");
  // With 21 rows, page 2 holds only id 1.
  EXPECT_EQ(ShownIds(), std::vector<int>{1});
  Scroll()->setValue(1);
  EXPECT_EQ(ShownIds(), Range(21, 2));
}

TEST_F(RecordsViewTest, PageThreeOfFive) {
  InsertIds(1, 100);
  w.Load();
  Scroll()->setValue(3);
  EXPECT_EQ(w.Text("lblscroll"), "Page 3 of 5");
  // With 100 ids, page 1 is 100..81, page 2 is 80..61 and page 3 is 60..41.
  EXPECT_EQ(ShownIds(), Range(60, 41));
}

TEST_F(RecordsViewTest, GapsInTheIdsGiveShorterPages) {
  InsertIds(1, 10);
  InsertIds(16, 25);
  w.Load();
  EXPECT_EQ(Scroll()->maximum(), 2);
  std::vector<int> first = Range(25, 16);
  // Page 1 spans ids 25 down to 6. The missing 11..15 leave it with 15 rows, 10 from the upper
  // block and 5 from the lower.
  for (int id : Range(10, 6)) first.push_back(id);
  EXPECT_EQ(ShownIds(), first);
  Scroll()->setValue(2);
  EXPECT_EQ(ShownIds(), Range(5, 1));
}

TEST_F(RecordsViewTest, SwitchingBackToDataViewDoesNotRequery) {
  InsertIds(1, 3);
  w.Load();
  // Rows 4 and 5 arrive after the load. The tab round trip must still show 3..1, so returning to
  // the page does not read the table again.
  InsertIds(4, 5);
  auto* tab = w.Find<QTabWidget>("SSTab1");
  tab->setCurrentIndex(2);
  tab->setCurrentIndex(0);
  EXPECT_EQ(ShownIds(), Range(3, 1));
}

TEST_F(RecordsViewTest, SettingsTabRefreshesFoldersAndExportMode) {
  w.Load();
  const std::string other = w.env.MakeDir("other-link").string();
  // The registry values are changed behind the form's back, and turning to the Settings tab must
  // read them again into the box and the option buttons.
  RegWriteValue(w.app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", other);
  RegWriteDwordValue(w.app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", 0);
  w.Find<QTabWidget>("SSTab1")->setCurrentIndex(1);
  EXPECT_EQ(w.Find<QLineEdit>("txtPathIniFolder")->text().toStdString(), other);
  EXPECT_TRUE(w.Find<QRadioButton>("opt_file_1")->isChecked());
  // Showing the refreshed mode runs the option handler like a click.
  EXPECT_TRUE(w.LogHas(" Ini-File settings changed manually to: 1"));
  EXPECT_TRUE(w.LogHas(" Lnk-File settings changed manually to: 0"));
}

}  // namespace
}  // namespace orvana::test
