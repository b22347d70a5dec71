/*
 * Checks how MainForm pages the trecords table into the grid. Each page covers 20 id values
 * counted down from the largest id, and the scroll bar and page label follow from that. The tests
 * also cover how the picked row survives a refresh and what the tab changes reload. Rows are
 * written straight into the database file through sqlite, so their ids are known exactly; Load
 * then reads whatever is in the table.
 */
#include <sqlite3.h>

#include "form_fixture.h"

namespace orvana::test {
namespace {

using C = ControlId;

class RecordsPageTest : public ::testing::Test {
 protected:
  FormWorld w;

  // Rows with exactly these ids, written behind the store's back.
  void InsertIds(int from, int to) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(w.app.cfg.databaseFile.c_str(), &db), SQLITE_OK);
    // A 5 s busy timeout lets the insert wait if the store's own connection holds a lock.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    // ?1 fills id and torsoid and is appended to fixed prefixes for the text columns, so each
    // row's values follow from its id.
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

  // Ids from high down to low, the order the grid shows them in.
  static std::vector<int> Range(int high, int low) {
    std::vector<int> v;
    for (int i = high; i >= low; --i) v.push_back(i);
    return v;
  }
  FakeControl& Grid() { return w.screen[C::RecordsGrid]; }
  FakeControl& Scroll() { return w.screen[C::PageScrollBar]; }
};

TEST_F(RecordsPageTest, EmptyTableHidesGridScrollBarAndLabel) {
  w.Load();
  EXPECT_FALSE(Grid().visible);
  EXPECT_FALSE(Scroll().visible);
  EXPECT_FALSE(w.screen[C::PageLabel].visible);
  // An empty table still gets the range 1..1 and the label Page 1 of 1; the controls are only
  // hidden.
  EXPECT_EQ(Scroll().minimum, 1);
  EXPECT_EQ(Scroll().maximum, 1);
  EXPECT_EQ(w.Text(C::PageLabel), "Page 1 of 1");
}

TEST_F(RecordsPageTest, PageCountsFollowTheLargestId) {
  struct Case {
    int rows, pages;
  };
  int inserted = 0;
  // Rows accumulate across cases, and each Load reads the table so far. 20 ids fit one page, 21
  // need two, and 41 need three.
  for (const Case& c : {Case{20, 1}, Case{21, 2}, Case{40, 2}, Case{41, 3}}) {
    SCOPED_TRACE(c.rows);
    InsertIds(inserted + 1, c.rows);
    inserted = c.rows;
    w.Load();
    EXPECT_EQ(Scroll().maximum, c.pages);
    EXPECT_EQ(Scroll().value, 1);
    EXPECT_EQ(w.Text(C::PageLabel), "Page 1 of " + std::to_string(c.pages));
    // The first page shows the largest id and the 19 below it, stopping at 1.
    EXPECT_EQ(w.ShownIds(), Range(c.rows, std::max(1, c.rows - 19)));
    EXPECT_TRUE(Grid().visible);
    EXPECT_TRUE(Scroll().visible);
  }
}

TEST_F(RecordsPageTest, HeaderRowNamesTheColumnsAndTheNewestRowIsSelected) {
  InsertIds(1, 21);
  w.Load();
  const auto& cols = Grid().columns;
  ASSERT_GE(cols.size(), 5u);
  EXPECT_EQ(cols[0], "id");
  // These columns are located by counting back from the end of the header row.
  EXPECT_EQ(cols[cols.size() - 5], "usrflds");
  EXPECT_EQ(cols[cols.size() - 2], "pdffile");
  for (const auto& row : Grid().rows) EXPECT_EQ(row.size(), cols.size());
  // Row 0 holds the largest id.
  EXPECT_EQ(Grid().currentRow, 0);
}

TEST_F(RecordsPageTest, ScrollingShowsIdRangesAndSetsTheLabel) {
  InsertIds(1, 21);
  w.Load();
  w.Scroll(2);
  EXPECT_EQ(w.Text(C::PageLabel), "Page 2 of 2");
  // The ids run from 21 down to 1, so page 2 holds only id 1.
  EXPECT_EQ(w.ShownIds(), std::vector<int>{1});
  w.Scroll(1);
  EXPECT_EQ(w.Text(C::PageLabel), "Page 1 of 2");
  EXPECT_EQ(w.ShownIds(), Range(21, 2));
}

TEST_F(RecordsPageTest, PageThreeOfFive) {
  InsertIds(1, 100);
  w.Load();
  w.Scroll(3);
  EXPECT_EQ(w.Text(C::PageLabel), "Page 3 of 5");
  EXPECT_EQ(w.ShownIds(), Range(60, 41));
}

// Ids 1..10 and 16..25: page 1 spans ids 25 down to 6 but has rows only for 25..16 and 10..6, 15
// in all. Page 2 spans 5..1.
TEST_F(RecordsPageTest, GapsInTheIdsGiveShorterPages) {
  InsertIds(1, 10);
  InsertIds(16, 25);
  w.Load();
  EXPECT_EQ(Scroll().maximum, 2);
  std::vector<int> first = Range(25, 16);
  for (int id : Range(10, 6)) first.push_back(id);
  EXPECT_EQ(w.ShownIds(), first);
  w.Scroll(2);
  EXPECT_EQ(w.ShownIds(), Range(5, 1));
}

// A timed refresh rebuilds the page; the row the user picked stays picked.
TEST_F(RecordsPageTest, RefreshKeepsTheUsersRowAndSelectsTheFirstOnlyFromRowOneOrNone) {
  InsertIds(1, 10);
  MainForm& form = w.Load();
  ASSERT_EQ(Grid().currentRow, 0);
  struct Case {
    int picked, afterRefresh;
  };
  // Picked rows 4, 1 and 0 stay as they are. -1 (none) becomes 0, and 15, past the last of 10
  // rows, becomes 9.
  for (const Case& c : {Case{4, 4}, Case{1, 1}, Case{0, 0}, Case{-1, 0}, Case{15, 9}}) {
    SCOPED_TRACE(c.picked);
    Grid().currentRow = c.picked;
    form.ShowRecordsPage(form.ScrollValue());
    EXPECT_EQ(Grid().currentRow, c.afterRefresh);
  }
  // Through the request cycle, as the timer runs it.
  for (const auto& r : Recordings(2)) w.server.AddRecording(r);
  // After two new records the grid has 12 rows, and the picked row index 6 is kept.
  Grid().currentRow = 6;
  form.Cycle().SetCountdownSeconds(1);
  form.Tick();
  form.Cycle().WaitForRequest();
  EXPECT_EQ(Grid().rows.size(), 12u);
  EXPECT_EQ(Grid().currentRow, 6);
}

TEST_F(RecordsPageTest, SwitchingBackToDataViewDoesNotRequery) {
  InsertIds(1, 3);
  w.Load();
  // Ids 4 and 5 are added behind the store's back. Going to Advanced and back still shows 3..1,
  // because the data view is not reread.
  InsertIds(4, 5);
  w.Tab(2);
  w.Tab(0);
  EXPECT_EQ(w.ShownIds(), Range(3, 1));
}

TEST_F(RecordsPageTest, SettingsTabRefreshesFoldersAndExportMode) {
  w.Load();
  const std::string other = w.env.MakeDir("other-link").string();
  // The registry is changed behind the form's back, and opening Settings (tab 1) rereads it.
  RegWriteValue(w.app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", other);
  RegWriteDwordValue(w.app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", 0);
  w.Tab(1);
  EXPECT_EQ(w.Text(C::LinkFolderBox), other);
  // After the refresh, only the second option is checked.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.screen[ExportModeOption(kExportModes[i])].checked, i == 1) << i;
  // Showing the refreshed mode runs the option handler like a click.
  EXPECT_TRUE(w.LogHas(" Ini-File settings changed manually to: 1"));
  EXPECT_TRUE(w.LogHas(" Lnk-File settings changed manually to: 0"));
}

TEST_F(RecordsPageTest, SettingsTabWithAnUnchangedModeRunsNoHandler) {
  w.Load();
  w.Tab(1);
  EXPECT_FALSE(w.LogHas("changed manually"));
}

}  // namespace
}  // namespace orvana::test
