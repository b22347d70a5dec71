// Opening and closing the two connections on a real database file.
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "store_fixture.h"

namespace orvana::test {
namespace {

using ConnectionTest = StoreTest;

const std::string kReadOpenFailure = "Fehler beim Verbindungsaufbau in OpenConnReadAC-";

// The export looks the store up once per recording: a database that stays
// away is said once, with SQLite's and the OS's cause in the log, and said
// again only after it has opened in between.
TEST_F(ConnectionTest, AMissingFileIsSaidOnceWithItsCauseUntilItOpensAgain) {
  const std::string kept = ReadFile(DbPath());
  fs::remove(DbPath());
  EXPECT_FALSE(store.OpenReadConnection());
  EXPECT_EQ(store.ReadConnection(), nullptr);
  ASSERT_EQ(ui.boxes.size(), 1u);
  // "-" number "-" description "-" source, joined without spaces.
  EXPECT_EQ(ui.boxes[0].rfind(kReadOpenFailure + std::to_string(SQLITE_CANTOPEN) + "-", 0), 0u) << ui.boxes[0];
  EXPECT_TRUE(ui.boxes[0].ends_with("-SQLite")) << ui.boxes[0];
  EXPECT_FALSE(fs::exists(DbPath())) << "opening must never create the database";
  // SQLite's words, then the OS's own (they differ by platform), then the file.
  const std::vector<std::string> lines = SplitLogEntries(LogText());
  ASSERT_EQ(lines.size(), 1u) << LogText();
  const std::string sqliteCause = "Database cannot be opened (OpenConnReadAC): unable to open database file (14): ";
  const std::string osAndPath = lines[0].substr(std::min(lines[0].size(), lines[0].find(sqliteCause) + sqliteCause.size()));
  EXPECT_NE(lines[0].find(sqliteCause), std::string::npos) << lines[0];
  EXPECT_TRUE(osAndPath.ends_with(", " + DbPath().string())) << lines[0];
  EXPECT_GT(osAndPath.size(), DbPath().string().size() + 2) << "the OS's cause is missing: " << lines[0];

  EXPECT_EQ(store.GetMaxRecordId(), -1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(store.FindTorsoId(7), -1);
  EXPECT_FALSE(store.OpenWriteConnection());
  EXPECT_EQ(ui.boxes.size(), 1u) << "the same failure again is no new box";
  EXPECT_EQ(SplitLogEntries(LogText()).size(), 1u) << LogText();
  EXPECT_EQ(store.ReadConnection(), nullptr);

  WriteFile(DbPath(), kept);
  EXPECT_EQ(store.FindTorsoId(7), 0);
  EXPECT_TRUE(store.OpenFailureCause().empty());
  EXPECT_NE(LogText().find("Database opens again: " + DbPath().string()), std::string::npos);
  fs::remove(DbPath());
  EXPECT_EQ(store.FindTorsoId(7), -1);
  EXPECT_EQ(ui.boxes.size(), 2u) << "after it opened, a new failure is said again";
}

TEST_F(ConnectionTest, MissingFileForWriteNamesTheWriteOperation) {
  fs::remove(DbPath());
  EXPECT_FALSE(store.OpenWriteConnection());
  EXPECT_EQ(store.WriteConnection(), nullptr);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].rfind("Fehler beim Verbindungsaufbau in OpenConnWriteAC-", 0), 0u) << ui.boxes[0];
  EXPECT_FALSE(fs::exists(DbPath()));
}

TEST_F(ConnectionTest, NoDatabaseConfiguredFailsLikeAMissingFile) {
  app.cfg.databaseFile = "";
  EXPECT_FALSE(store.OpenWriteConnection());
  EXPECT_EQ(store.WriteConnection(), nullptr);
  EXPECT_EQ(ui.boxes.size(), 1u);
}

struct DamageCase {
  const char* name;
  std::function<void(const fs::path&)> damage;
};

// Whatever SQLite calls damaged is moved aside under a dated name and the
// template takes its place: every recording is exported once more, not on
// every request.
TEST_F(ConnectionTest, DamagedFileIsMovedAsideAndStartedAgainFromTheTemplate) {
  const DamageCase cases[] = {
      {"not a database", [](const fs::path& db) { WriteFile(db, std::string(4096, 'x')); }},
      {"pages overwritten",
       [](const fs::path& db) {
         {
           SideConnection side(db);
           side.Exec("PRAGMA journal_mode=DELETE;");
           side.Exec("CREATE TABLE filler(x); INSERT INTO filler VALUES (zeroblob(20000));");
           for (int i = 1; i <= 50; ++i)
             side.Exec("INSERT INTO trecords (torsoid, baseid) VALUES (" + std::to_string(i) + ", 'B');");
         }
         std::string bytes = ReadFile(db);
         for (std::size_t at = 4096; at + 4096 <= bytes.size(); at += 4096) bytes.replace(at, 200, 200, '\xFF');
         WriteFile(db, bytes);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(DbPath().parent_path());
    fs::create_directories(DbPath().parent_path());
    fs::copy_file(TemplatePath(), DbPath());
    c.damage(DbPath());
    TemplatePlatform os;
    RecordingUi boxes;
    AppContext ctx{os, clock, boxes};
    ctx.cfg = app.cfg;
    RecordStore fresh(ctx);
    ASSERT_TRUE(fresh.OpenReadConnection());
    EXPECT_EQ(fresh.GetMaxRecordId(), 0);
    fresh.CloseReadConnection();
    EXPECT_TRUE(boxes.boxes.empty());
    const fs::path aside = DbPath().parent_path() / "data_damaged_2020_11_18-07_05_09.db";
    EXPECT_TRUE(fs::exists(aside));
    const std::string log = ReadFile(ctx.log.Path());
    EXPECT_NE(log.find(": DB-File damaged ("), std::string::npos) << log;
    EXPECT_NE(log.find("), moved aside to: " + aside.string()), std::string::npos) << log;
    EXPECT_NE(log.find(": DB-File created from the template: " + DbPath().string()), std::string::npos) << log;
    // Once replaced, the file is sound: a second store checks it and leaves it.
    RecordStore again(ctx);
    ASSERT_TRUE(again.OpenWriteConnection());
    again.CloseWriteConnection();
    EXPECT_EQ(ReadFile(ctx.log.Path()), log);
  }
}

// The check a copy of the template passes before it becomes the database:
// a cut one (a disk that ran full, a copy that lied about its length) fails.
TEST_F(ConnectionTest, TheCopyCheckPassesTheTemplateAndRefusesACutCopy) {
  const fs::path copy = DbPath().parent_path() / "copy of empty.db";
  fs::copy_file(TemplatePath(), copy);
  EXPECT_EQ(CheckDatabaseCopy(copy.string()), "");
  const std::string whole = ReadFile(copy);
  WriteFile(copy, whole.substr(0, whole.size() / 2));
  EXPECT_NE(CheckDatabaseCopy(copy.string()), "");
  EXPECT_FALSE(fs::exists(copy.string() + "-shm")) << "the check writes nothing beside the copy";
  EXPECT_FALSE(fs::exists(copy.string() + "-wal"));
}

TEST_F(ConnectionTest, OpeningTwiceKeepsTheSameConnection) {
  ASSERT_TRUE(store.OpenReadConnection());
  sqlite3* first = store.ReadConnection();
  EXPECT_TRUE(store.OpenReadConnection());
  EXPECT_EQ(store.ReadConnection(), first);

  ASSERT_TRUE(store.OpenWriteConnection());
  sqlite3* writer = store.WriteConnection();
  EXPECT_TRUE(store.OpenWriteConnection());
  EXPECT_EQ(store.WriteConnection(), writer);
  EXPECT_NE(writer, first);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ConnectionTest, ClosingWhatWasNeverOpenedIsQuiet) {
  EXPECT_TRUE(store.CloseReadConnection());
  EXPECT_TRUE(store.CloseWriteConnection());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ConnectionTest, CloseLeavesConnectionAbsent) {
  ASSERT_TRUE(store.OpenReadConnection());
  ASSERT_TRUE(store.OpenWriteConnection());
  EXPECT_TRUE(store.CloseReadConnection());
  EXPECT_TRUE(store.CloseWriteConnection());
  EXPECT_EQ(store.ReadConnection(), nullptr);
  EXPECT_EQ(store.WriteConnection(), nullptr);
}

TEST_F(ConnectionTest, ReadConnectionCannotWrite) {
  ASSERT_TRUE(store.OpenReadConnection());
  EXPECT_TRUE(sqlite3_db_readonly(store.ReadConnection(), "main"));
  EXPECT_NE(sqlite3_exec(store.ReadConnection(), "DELETE FROM trecords;", nullptr, nullptr, nullptr), SQLITE_OK);
}

TEST_F(ConnectionTest, WriteConnectionSyncsEveryCommitInWalMode) {
  ASSERT_TRUE(store.OpenWriteConnection());
  EXPECT_EQ(QueryText(store.WriteConnection(), "PRAGMA journal_mode;"), "wal");
  EXPECT_EQ(QueryText(store.WriteConnection(), "PRAGMA synchronous;"), "2");  // FULL
  EXPECT_GT(std::stoi(QueryText(store.WriteConnection(), "PRAGMA busy_timeout;")), 0);
}

TEST_F(ConnectionTest, PathIsReadAnewAtEachOpen) {
  const fs::path other = env.MakeDir("elsewhere") / "data.db";
  fs::rename(DbPath(), other);
  EXPECT_FALSE(store.OpenReadConnection());
  app.cfg.databaseFile = other.string();
  EXPECT_TRUE(store.OpenReadConnection());
  EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(ConnectionTest, DeletedFileIsNoticedAndTheStoreRecoversWhenItReturns) {
  ASSERT_TRUE(store.OpenWriteConnection());
  ASSERT_GT(store.WriteSingleRecord(Recording(1)), 0);

  const fs::path saved = env.MakeDir("saved") / "data.db";
  fs::copy_file(DbPath(), saved);
  fs::remove(DbPath());
  EXPECT_EQ(store.WriteSingleRecord(Recording(2)), 0) << "a row written into a deleted file would be lost";
  EXPECT_NE(LogText().find("Failure In WriteSingleRecord: the database file was removed or replaced"),
            std::string::npos);
  EXPECT_FALSE(store.OpenWriteConnection()) << "a connection to a deleted file must not be kept";
  EXPECT_EQ(store.WriteConnection(), nullptr);
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(store.WriteSingleRecord(Recording(2)), 0);

  fs::copy_file(saved, DbPath());
  EXPECT_TRUE(store.OpenWriteConnection());
  EXPECT_NE(store.WriteConnection(), nullptr);
  EXPECT_GT(store.WriteSingleRecord(Recording(3)), 0);
  store.CloseWriteConnection();
  EXPECT_EQ(store.FindTorsoId(3), 3);
}

// The export loop's look-ups keep the read connection, yet a database file
// deleted or replaced in between is noticed at the next look-up.
TEST_F(ConnectionTest, LookupsKeepTheReadConnectionAndStillNoticeAReplacedFile) {
  ASSERT_TRUE(store.OpenWriteConnection());
  ASSERT_GT(store.WriteSingleRecord(Recording(1)), 0);
  store.CloseWriteConnection();  // the last connection to close folds the journal into the file
  const fs::path saved = env.MakeDir("saved") / "data.db";
  fs::copy_file(DbPath(), saved);
  ASSERT_TRUE(store.OpenWriteConnection());
  ASSERT_GT(store.WriteSingleRecord(Recording(2)), 0);
  store.CloseWriteConnection();

  store.BeginLookups();
  EXPECT_EQ(store.FindTorsoId(2), 2);
  sqlite3* kept = store.ReadConnection();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(store.FindTorsoId(1), 1);
  EXPECT_EQ(store.FindTorsoId(3), 0);
  EXPECT_EQ(store.ReadConnection(), kept);

  // Replaced by the older copy, which lacks recording 2.
  fs::remove(DbPath());
  fs::copy_file(saved, DbPath());
  EXPECT_EQ(store.FindTorsoId(2), 0);
  EXPECT_EQ(store.FindTorsoId(1), 1);

  fs::remove(DbPath());
  EXPECT_EQ(store.FindTorsoId(1), -1);
  EXPECT_EQ(ui.boxes.size(), 1u) << "the missing file is reported like any failed open";
  EXPECT_EQ(store.ReadConnection(), nullptr);

  fs::copy_file(saved, DbPath());
  EXPECT_EQ(store.FindTorsoId(1), 1);
  // Someone else closing the read connection meanwhile costs only a reopen.
  EXPECT_TRUE(store.CloseReadConnection());
  EXPECT_EQ(store.FindTorsoId(1), 1);
  store.EndLookups();
  EXPECT_EQ(store.ReadConnection(), nullptr);
  EXPECT_TRUE(ui.boxes.size() == 1u);
}

}  // namespace
}  // namespace orvana::test
