// The template database the build makes from schema.sql.
#include "store_fixture.h"

namespace orvana::test {
namespace {

using SchemaTest = StoreTest;

// Collects the first cell of every row as text. A statement that will not prepare counts as a test
// failure.
std::vector<std::string> Column(SideConnection& c, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(c.get(), sql.c_str(), -1, &st, nullptr), SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  return out;
}

// The records page reads columns by position, so trecords must keep 22 columns: id first and these
// five last. tjson holds dbrefid, then json, and the template has no rows.
TEST_F(SchemaTest, TemplateHoldsBothTablesInTheOrderTheViewReads) {
  SideConnection db(DbPath());  // a byte-for-byte copy of the template
  const auto cols = Column(db, "SELECT name FROM pragma_table_info('trecords') ORDER BY cid");
  ASSERT_EQ(cols.size(), 22u);
  EXPECT_EQ(cols.front(), "id");
  EXPECT_EQ(std::vector<std::string>(cols.end() - 5, cols.end()),
            (std::vector<std::string>{"usrflds", "inifile", "lnkfile", "pdffile", "ts_request"}));
  EXPECT_EQ(Column(db, "SELECT name FROM pragma_table_info('tjson') ORDER BY cid"),
            (std::vector<std::string>{"dbrefid", "json"}));
  EXPECT_EQ(db.Text("SELECT count(*) FROM trecords"), "0");
}

// The template already holds WAL mode and AUTOINCREMENT, so ids are never handed out twice. It has
// indexes on torsoid and dbrefid.
TEST_F(SchemaTest, TemplateIsWalWithAutoIncrementAndIndexes) {
  SideConnection db(DbPath());  // a byte-for-byte copy of the template
  EXPECT_EQ(db.Text("PRAGMA journal_mode"), "wal");
  EXPECT_NE(db.Text("SELECT sql FROM sqlite_master WHERE name='trecords'").find("AUTOINCREMENT"), std::string::npos);
  EXPECT_EQ(db.Text("SELECT tbl_name FROM sqlite_master WHERE type='index' AND sql LIKE '%torsoid%'"), "trecords");
  EXPECT_EQ(db.Text("SELECT tbl_name FROM sqlite_master WHERE type='index' AND sql LIKE '%dbrefid%'"), "tjson");
  EXPECT_EQ(db.Text("PRAGMA integrity_check"), "ok");
  // No -wal file lies beside the template, so copying the .db file alone carries its whole
  // content.
  EXPECT_FALSE(fs::exists(TemplatePath().string() + "-wal"));
}

}  // namespace
}  // namespace orvana::test
