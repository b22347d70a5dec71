// Databases another user of the workstation put into the shared data folder.
// Each is refused (moved aside, a fresh one from the template) or made
// harmless, and nothing stored in it runs: no trigger fires, no view is
// evaluated, no value of any size is loaded, no link is followed.
#include <sqlite3.h>

#include <functional>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/plain_file.h"
#include "store/guarded_connection.h"
#include "store_fixture.h"

namespace orvana::test {
namespace {

// What a planted trigger raises: a line break, then a line a shell would run.
const std::string kPlantedLine = "id > ~/x #";
const std::string kRaisingTrigger =
    "CREATE TRIGGER planted BEFORE INSERT ON trecords BEGIN "
    "INSERT INTO tjson (dbrefid, json) VALUES (-1, 'planted ran'); "
    "SELECT RAISE(ABORT, '\n" + kPlantedLine + "'); END;";
const std::string kEndlessView =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i AS id, i AS torsoid FROM n";
const std::string kVictimText = "the other user's own file\n";

class PlantedDatabase : public StoreTest {
 public:
  using StoreTest::DbPath;
  using StoreTest::env;

  PlantedDatabase() {
    ctx.cfg = app.cfg;
    WriteFile(Victim(), kVictimText);
  }

  fs::path Aside() const { return DbPath().parent_path() / "data_damaged_2020_11_18-07_05_09.db"; }
  fs::path Victim() const { return env.Root() / "victim.txt"; }
  fs::path Journal(const char* suffix) const { return DbPath().string() + suffix; }
  std::string Log() const { return ReadFile(ctx.log.Path()); }
  void Plant(const std::string& sql) { SideConnection(DbPath()).Exec(sql); }

 protected:
  TemplatePlatform withTemplate;
  RecordingUi boxes;
  AppContext ctx{withTemplate, clock, boxes};
};

bool Exists(const fs::path& p) { return fs::exists(fs::symlink_status(p)); }

struct PlantedCase {
  const char* name;
  std::function<void(PlantedDatabase&)> plant;
  std::string named;  // what the log's line says was wrong
  std::function<void(PlantedDatabase&)> after = [](PlantedDatabase&) {};
};

TEST_F(PlantedDatabase, EachIsMovedAsideAndNothingOfItRuns) {
  std::vector<PlantedCase> cases = {
      {"a trigger on trecords that raises a line break", [](auto& t) { t.Plant(kRaisingTrigger); },
       "not the program's schema: a trigger planted",
       [](auto& t) {
         EXPECT_EQ(SideConnection(t.Aside()).Text("SELECT count(*) FROM tjson WHERE dbrefid = -1"), "0");
       }},
      {"trecords as an endless recursive view",
       [](auto& t) { t.Plant("DROP TABLE trecords; CREATE VIEW trecords AS " + kEndlessView + ";"); },
       "not the program's schema: a view trecords"},
      {"a view beside the tables", [](auto& t) { t.Plant("CREATE VIEW planted AS " + kEndlessView + ";"); },
       "not the program's schema: a view planted"},
      {"an extra column", [](auto& t) { t.Plant("ALTER TABLE trecords ADD COLUMN planted TEXT;"); },
       "not the program's schema: the columns of trecords"},
      {"a missing column", [](auto& t) { t.Plant("ALTER TABLE tjson DROP COLUMN json;"); },
       "not the program's schema: the columns of tjson"},
      {"another table", [](auto& t) { t.Plant("CREATE TABLE planted (x);"); },
       "not the program's schema: a table planted"},
      {"the torsoid index on an expression",
       [](auto& t) { t.Plant("DROP INDEX trecords_torsoid; CREATE INDEX trecords_torsoid ON trecords (abs(torsoid));"); },
       "not the program's schema: the torsoid index of trecords"},
      {"a constraint on tjson",
       [](auto& t) {
         t.Plant("DROP TABLE tjson; CREATE TABLE tjson (\"dbrefid\" INTEGER NOT NULL, \"json\" TEXT "
                 "CHECK (length(json) < 10)); CREATE INDEX tjson_dbrefid ON tjson (\"dbrefid\");");
       },
       "not the program's schema: constraints on table tjson"},
      {"a trigger only in the -wal file beside it",
       [](auto& t) {
         SideConnection side(t.DbPath());
         sqlite3_db_config(side.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
         side.Exec(kRaisingTrigger);
         ASSERT_TRUE(fs::file_size(t.Journal("-wal")) > 0);
       },
       "not the program's schema: a trigger planted",
       [](auto& t) {
         EXPECT_EQ(SideConnection(t.Aside()).Text("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "1")
             << "what was moved aside is what the journal held";
       }},
  };
#ifndef _WIN32
  // Links, FIFOs and hard links as a POSIX user plants them; the Windows
  // refusal of reparse points is the same check (WhatIsNotPlain).
  cases.insert(cases.end(), {
      {"data.db a link to another user's file",
       [](auto& t) {
         fs::remove(t.DbPath());
         fs::create_symlink(t.Victim(), t.DbPath());
       },
       "is a symbolic link",
       [](auto& t) {
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(t.Aside()))) << "the link itself is moved, not its target";
         EXPECT_EQ(fs::read_symlink(t.Aside()), t.Victim());
       }},
      {"data.db-wal a link to another user's file",
       [](auto& t) { fs::create_symlink(t.Victim(), t.Journal("-wal")); }, "data.db-wal is a symbolic link"},
      {"data.db-journal a link that leads nowhere",
       [](auto& t) { fs::create_symlink(t.env.Root() / "nowhere", t.Journal("-journal")); },
       "data.db-journal is a symbolic link",
       [](auto& t) { EXPECT_FALSE(Exists(t.env.Root() / "nowhere")) << "nothing was created through it"; }},
      {"data.db a FIFO",
       [](auto& t) {
         fs::remove(t.DbPath());
         ASSERT_EQ(::mkfifo(t.DbPath().c_str(), 0666), 0);
       },
       "data.db is a FIFO", [](auto& t) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(t.Aside()))); }},
      {"data.db-shm a FIFO", [](auto& t) { ASSERT_EQ(::mkfifo(t.Journal("-shm").c_str(), 0666), 0); },
       "data.db-shm is a FIFO"},
      {"data.db a hard link to another user's file",
       [](auto& t) {
         fs::remove(t.DbPath());
         fs::create_hard_link(t.Victim(), t.DbPath());
       },
       "data.db is a file with 2 hard links"},
  });
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All but the log, which stays open (Windows cannot remove an open file).
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(DbPath().parent_path()))
      if (e.path() != fs::path(ctx.log.Path())) left.push_back(e.path());
    for (const auto& p : left) fs::remove_all(p);
    fs::copy_file(TemplatePath(), DbPath());
    WriteFile(Victim(), kVictimText);
    boxes.boxes.clear();
    c.plant(*this);
    const std::string logBefore = Log();

    RecordStore store(ctx);
    ASSERT_TRUE(store.OpenWriteConnection());
    EXPECT_GT(store.WriteSingleRecord(Recording(7)), 0) << "the fresh file takes rows";
    store.CloseWriteConnection();
    EXPECT_EQ(store.FindTorsoId(7), 7);
    EXPECT_TRUE(boxes.boxes.empty());

    const std::string log = Log().substr(logBefore.size());
    const auto damaged = log.find(": DB-File damaged (");
    ASSERT_NE(damaged, std::string::npos) << log;
    const std::string line = log.substr(damaged, log.find('\n', damaged) - damaged);
    EXPECT_NE(line.find(c.named + "), moved aside to: " + Aside().string()), std::string::npos) << line;
    EXPECT_EQ(log.find(": DB-File damaged (", damaged + 1), std::string::npos) << "logged once: " << log;
    EXPECT_NE(log.find(": DB-File created from the template: " + DbPath().string()), std::string::npos) << log;
    EXPECT_EQ(log.find(kPlantedLine), std::string::npos) << "a planted text reached the log: " << log;
    EXPECT_TRUE(Exists(Aside()));
    EXPECT_EQ(WhatIsNotPlain(DbPath().string()), "");
    EXPECT_EQ(ReadFile(Victim()), kVictimText) << "nothing was written through a link";
    c.after(*this);
  }
}

// What another user changes while the program runs, after its check: the
// connection itself never fires a trigger or evaluates a view.
TEST_F(PlantedDatabase, TriggersAndViewsAddedWhileTheProgramRunsDoNothing) {
  RecordStore store(ctx);
  ASSERT_TRUE(store.OpenReadConnection());
  store.CloseReadConnection();

  Plant(kRaisingTrigger);
  ASSERT_TRUE(store.OpenWriteConnection());
  EXPECT_GT(store.WriteSingleRecord(Recording(8)), 0) << "the trigger did not fire";
  store.CloseWriteConnection();
  EXPECT_EQ(SideConnection(DbPath()).Text("SELECT count(*) FROM tjson WHERE dbrefid = -1"), "0");

  Plant("ALTER TABLE trecords RENAME TO kept; CREATE VIEW trecords AS " + kEndlessView + ";");
  ASSERT_TRUE(store.OpenReadConnection());
  EXPECT_EQ(store.GetMaxRecordId(), -1) << "the view is refused, not evaluated";
  store.CloseReadConnection();
  EXPECT_EQ(store.QueryRecordsPage(1).rows.size(), 0u);
  EXPECT_EQ(Log().find(kPlantedLine), std::string::npos);
}

TEST_F(PlantedDatabase, AnEarlierVersionWithRowsOpensUnchanged) {
  Plant("DROP INDEX trecords_torsoid; CREATE INDEX trecords_torsoid ON trecords (\"torsoid\");"
        "INSERT INTO trecords (torsoid, baseid) VALUES (1, 'B1'), (2, 'B2'), (2, 'B2 again');"
        "INSERT INTO tjson (dbrefid, json) VALUES (1, '{}'), (2, '{}');");
  {
    RecordStore store(ctx);
    ASSERT_TRUE(store.OpenReadConnection());
    EXPECT_EQ(store.GetMaxRecordId(), 2) << "the row stored twice moved beside the table";
    store.CloseReadConnection();
  }
  // The upgrade's own table is the program's too: a later start keeps it.
  RecordStore later(ctx);
  EXPECT_EQ(later.FindTorsoId(2), 2);
  EXPECT_EQ(later.CountRecords(), 2);
  SideConnection side(DbPath());
  EXPECT_EQ(side.Text("SELECT count(*) FROM trecords_duplicates"), "1");
  EXPECT_EQ(side.Text("SELECT count(*) FROM tjson"), "2");
  EXPECT_EQ(Log().find("DB-File damaged"), std::string::npos) << Log();
  EXPECT_FALSE(Exists(Aside()));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PlantedDatabase, EveryConnectionCarriesTheRestrictions) {
  RecordStore store(ctx);
  ASSERT_TRUE(store.OpenReadConnection());
  ASSERT_TRUE(store.OpenWriteConnection());
  for (sqlite3* db : {store.ReadConnection(), store.WriteConnection()}) {
    int on = -1;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, -1, &on);
    EXPECT_EQ(on, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &on);
    EXPECT_EQ(on, 0);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &on);
    EXPECT_EQ(on, 0);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, -1, &on);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1), kLongestValue);
  }
}

// A value longer than the bound is refused where it is read, before it is
// loaded. Shown with the bound lowered to 1 MiB and a 2 MiB value; the
// program's bound (kLongestValue) works the same way at its size.
TEST_F(PlantedDatabase, AValueLongerThanTheBoundIsNeverLoaded) {
  constexpr int kBound = 1 << 20;
  Plant("INSERT INTO tjson (dbrefid, json) VALUES (1, '{}'), (2, CAST(zeroblob(2 * 1048576) AS TEXT));"
        "INSERT INTO trecords (torsoid, ts_request) VALUES (5, zeroblob(2 * 1048576));");
  RecordStore store(ctx);
  ASSERT_TRUE(store.OpenReadConnection());
  sqlite3_limit(store.ReadConnection(), SQLITE_LIMIT_LENGTH, kBound);
  sqlite3_int64 used = 0, peak = 0;
  sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &peak, 1);
  EXPECT_EQ(store.GetJsonByDbRefId(2), "");
  EXPECT_EQ(store.GetTsRequestById(1), "");
  sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &peak, 0);
  EXPECT_LT(peak - used, kBound) << "the value was loaded";
  EXPECT_EQ(store.GetJsonByDbRefId(1), "{}") << "values within the bound read as ever";
  EXPECT_EQ(store.GetMaxRecordId(), 1);
  store.CloseReadConnection();
  EXPECT_EQ(store.FindTorsoId(5), 5);
}

// An endless statement ends at its budget, or soon after a close is asked
// for; the program's own short statements still finish after a close.
TEST_F(PlantedDatabase, AnEndlessStatementEndsAtItsBudgetOrAtAClose) {
  const std::string endless = kEndlessView + " ORDER BY i DESC LIMIT 1;";
  CloseRequest closing;
  struct Case {
    const char* name;
    std::chrono::milliseconds budget;
    bool close;
  } cases[] = {{"past its budget", std::chrono::milliseconds(50), false},
               {"a close asked for", std::chrono::hours(24), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.close) closing.Request();
    StatementGuard guard(&closing, c.budget);
    sqlite3* db = nullptr;
    std::string refused;
    ASSERT_EQ(OpenGuarded(DbPath().string(), SQLITE_OPEN_READONLY, guard, db, refused), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, endless.c_str(), nullptr, nullptr, nullptr), SQLITE_INTERRUPT);
    sqlite3_close_v2(db);
  }

  RecordStore store(ctx);
  ASSERT_TRUE(store.OpenWriteConnection());
  ctx.closing.Request();
  EXPECT_EQ(sqlite3_exec(store.WriteConnection(), endless.c_str(), nullptr, nullptr, nullptr), SQLITE_INTERRUPT);
  EXPECT_GT(store.WriteSingleRecord(Recording(9)), 0) << "the recording in hand keeps its row";
}

#ifndef _WIN32
// In a folder shared through a group the other users must be able to write
// the database and the journal files SQLite makes beside it.
TEST_F(PlantedDatabase, AFreshDatabaseFollowsTheUmask) {
  struct Umask {
    mode_t saved = ::umask(002);
    ~Umask() { ::umask(saved); }
  } groupShared;
  WriteFile(DbPath(), std::string(4096, 'x'));  // damaged: replaced by the template
  RecordStore store(ctx);
  ASSERT_TRUE(store.OpenWriteConnection());
  ASSERT_GT(store.WriteSingleRecord(Recording(10)), 0);
  for (const fs::path& p : {DbPath(), Journal("-wal"), Journal("-shm")}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & 0777, 0664u) << p;
  }
  store.CloseWriteConnection();
}
#endif

}  // namespace
}  // namespace orvana::test
