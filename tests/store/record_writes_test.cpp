// Storing a recording: the trecords row, its tjson row, and what a failure
// leaves behind.
#include "formats/json.h"
#include "store_fixture.h"

namespace orvana::test {
namespace {

using RecordWritesTest = StoreTest;

JsonValue Field(const std::string& lbl, JsonValue val) {
  auto f = Dictionary::Create();
  f->Add("lbl", lbl);
  f->Add("val", std::move(val));
  return f;
}

CollectionPtr Groups(std::initializer_list<std::vector<JsonValue>> groups) {
  auto all = Collection::Create();
  for (const auto& fields : groups) {
    auto g = Collection::Create();
    for (const auto& f : fields) g->Add(f);
    all->Add(g);
  }
  return all;
}

TEST_F(RecordWritesTest, UserFieldsOfTwoGroupsAreJoinedUnescaped) {
  struct Case {
    const char* name;
    JsonValue userfields;
    std::string expected;
  };
  const Case cases[] = {
      {"two groups", Groups({{Field("Temperatur", Decimal::FromInt(134))}, {Field("Charge", "A7")}}),
       "Temperatur,134;Charge,A7;"},
      {"separators kept", Groups({{Field("a,b", "c;d"), Field("Leer", JsonValue::Null())}}), "a,b,c;d;Leer,;"},
      {"empty collection", Collection::Create(), ""},
  };
  ASSERT_TRUE(store.OpenWriteConnection());
  int torsoid = 100;
  for (const auto& c : cases) {
    auto d = Recording(++torsoid);
    d->Set("userfields", c.userfields);
    const int32_t id = store.WriteSingleRecord(d);
    ASSERT_GT(id, 0) << c.name;
    EXPECT_EQ(SideConnection(DbPath()).Text("SELECT usrflds FROM trecords WHERE id=" + std::to_string(id)),
              c.expected)
        << c.name;
  }
}

// A recording without user fields is an ordinary recording: stored with an
// empty user-field text, so it is not fetched and downloaded again forever.
TEST_F(RecordWritesTest, RecordingWithoutUserFieldsIsStored) {
  ASSERT_TRUE(store.OpenWriteConnection());
  auto absent = Recording(201);
  absent->Set("userfields", "");
  auto missing = Dictionary::Create();
  const auto full = Recording(202);
  for (const auto& [key, value] : full->Entries())
    if (key != "userfields") missing->Add(key, value);
  for (const auto& d : {absent, missing}) {
    const int32_t id = store.WriteSingleRecord(d);
    ASSERT_GT(id, 0);
    EXPECT_EQ(SideConnection(DbPath()).Text("SELECT usrflds FROM trecords WHERE id=" + std::to_string(id)), "");
  }
  EXPECT_EQ(LogText(), "");
  store.CloseWriteConnection();
  EXPECT_EQ(store.FindTorsoId(201), 201);
}

TEST_F(RecordWritesTest, IdsOnlyGrowEvenAfterDeletes) {
  const int32_t a = Store(Recording(1));
  const int32_t b = Store(Recording(2));
  EXPECT_GT(b, a);
  SideConnection(DbPath()).Exec("DELETE FROM trecords; DELETE FROM tjson;");
  const int32_t c = Store(Recording(3));
  EXPECT_GT(c, b) << "a deleted id is never handed out again";
}

TEST_F(RecordWritesTest, ValuesAreStoredAsDelivered) {
  auto d = Recording(300);
  d->Set("type", true);
  const int32_t id = Store(d);
  ASSERT_GT(id, 0);
  SideConnection side(DbPath());
  const std::string where = " FROM trecords WHERE id=" + std::to_string(id);
  struct Expect {
    const char* column;
    const char* type;
    const char* text;
  };
  const Expect expected[] = {
      {"torsoid", "integer", "300"},    {"serial", "text", "0134"},       {"cycle", "integer", "812"},
      {"duration", "text", "60.5"},    {"type", "text", "True"},         {"notes", "null", ""},
      {"pdffile", "text", "/pdf/B300.pdf"}, {"lnkfile", "text", ""},      {"start", "text", "2020-11-18 06:00:00"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(side.Text(std::string("SELECT typeof(\"") + e.column + "\")" + where), e.type) << e.column;
    EXPECT_EQ(side.Text(std::string("SELECT \"") + e.column + "\"" + where), e.text) << e.column;
  }
  EXPECT_EQ(side.Text("SELECT ts_request" + where), GetUtcTimestamp(app));
}

TEST_F(RecordWritesTest, TextThatLooksLikeSqlIsStoredVerbatim) {
  auto d = Recording(301);
  const std::string hostile = "x'); DROP TABLE trecords; --";
  d->Set("notes", hostile);
  const int32_t id = Store(d);
  ASSERT_GT(id, 0);
  EXPECT_EQ(SideConnection(DbPath()).Text("SELECT notes FROM trecords WHERE id=" + std::to_string(id)), hostile);
}

TEST_F(RecordWritesTest, JsonRowParsesBackToTheSameDictionary) {
  auto d = Recording(400);
  d->Set("userfields", Groups({{Field("Temperatur", Decimal::FromInt(134))}, {Field("Charge", "A7")}}));
  const std::string before = ConvertToJson(JsonValue(d));
  const int32_t id = Store(d);
  ASSERT_GT(id, 0);
  EXPECT_EQ(ConvertToJson(JsonValue(d)), before) << "storing must not change the recording";
  ASSERT_TRUE(store.OpenReadConnection());
  const std::string json = store.GetJsonByDbRefId(id);
  EXPECT_EQ(json, before);
  const JsonValue back = ParseJson(json);
  ASSERT_TRUE(back.IsDictionary()) << ParserErrors();
  EXPECT_EQ(back.AsDictionary()->Count(), 20u);
  EXPECT_EQ(ConvertToJson(back), before);
  EXPECT_EQ(GetDictItem(back, "baseid").ToText(), "B400");
}

TEST_F(RecordWritesTest, AbsentWriteConnectionStoresAndLogsNothing) {
  EXPECT_EQ(store.WriteSingleRecord(Recording(500)), 0);
  EXPECT_FALSE(store.WriteJsonRecord(Recording(500), 1));
  EXPECT_EQ(LogText(), "");
  EXPECT_EQ(SideConnection(DbPath()).Text("SELECT count(*) FROM trecords"), "0");
  EXPECT_EQ(SideConnection(DbPath()).Text("SELECT count(*) FROM tjson"), "0");
}

// The engine refuses the row: here because it is longer than the
// connection's length bound, lowered for the test.
TEST_F(RecordWritesTest, RefusedInsertLogsThePairAndStoresNothing) {
  auto d = Recording(600);
  ASSERT_TRUE(store.OpenWriteConnection());
  sqlite3_limit(store.WriteConnection(), SQLITE_LIMIT_LENGTH, 40);
  EXPECT_EQ(store.WriteSingleRecord(d), 0);
  const std::string log = LogText();
  EXPECT_NE(log.find(": Failure In WriteSingleRecord: string or blob too big\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(": Corresponding data: " + ConvertToJson(JsonValue(d))), std::string::npos) << log;
  EXPECT_EQ(SideConnection(DbPath()).Text("SELECT count(*) FROM trecords"), "0");
}

TEST_F(RecordWritesTest, RefusedJsonInsertLogsUnderTheSameFirstText) {
  auto d = Recording(601);
  ASSERT_TRUE(store.OpenWriteConnection());
  const int32_t id = store.WriteSingleRecord(d);
  ASSERT_GT(id, 0);
  sqlite3_limit(store.WriteConnection(), SQLITE_LIMIT_LENGTH, 40);
  store.WriteJsonRecord(d, id);
  const std::string log = LogText();
  EXPECT_NE(log.find(": Failure In WriteSingleRecord: string or blob too big\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(": Corresponding data: {\"torsoid\":601,"), std::string::npos) << log;
  store.CloseWriteConnection();
  EXPECT_EQ(store.FindTorsoId(601), 601) << "the recording counts as stored without its JSON row";
}

// An id the caller could not be told about must leave no row behind.
TEST_F(RecordWritesTest, IdBeyondThirtyTwoBitsIsRolledBack) {
  SideConnection(DbPath()).Exec("INSERT INTO sqlite_sequence (name, seq) VALUES ('trecords', 2147483647);");
  ASSERT_TRUE(store.OpenWriteConnection());
  EXPECT_EQ(store.WriteSingleRecord(Recording(700)), 0);
  EXPECT_NE(LogText().find("Failure In WriteSingleRecord: "), std::string::npos);
  EXPECT_EQ(SideConnection(DbPath()).Text("SELECT count(*) FROM trecords"), "0");
  EXPECT_TRUE(store.OpenWriteConnection());
  EXPECT_EQ(sqlite3_get_autocommit(store.WriteConnection()), 1) << "no transaction left open";
}

TEST_F(RecordWritesTest, NoRecordingIsRefusedWithTheLogPair) {
  ASSERT_TRUE(store.OpenWriteConnection());
  EXPECT_EQ(store.WriteSingleRecord(nullptr), 0);
  EXPECT_NE(LogText().find("Failure In WriteSingleRecord: "), std::string::npos);
  EXPECT_NE(LogText().find("Corresponding data: "), std::string::npos);
}

// WAL lets a reader in the middle of its work coexist with the writer.
TEST_F(RecordWritesTest, OpenReaderDoesNotMakeAWriteFail) {
  SideConnection reader(DbPath());
  reader.Exec("BEGIN;");
  EXPECT_EQ(reader.Text("SELECT count(*) FROM trecords"), "0");
  ASSERT_TRUE(store.OpenWriteConnection());
  EXPECT_GT(store.WriteSingleRecord(Recording(800)), 0);
  EXPECT_EQ(reader.Text("SELECT count(*) FROM trecords"), "0") << "the reader keeps its snapshot";
  reader.Exec("COMMIT;");
  EXPECT_EQ(LogText(), "");
}

// What a committed write leaves on disk is complete without the connection:
// a fresh process sees the row even if this one never closes.
TEST_F(RecordWritesTest, StoredRowIsOnDiskBeforeTheConnectionCloses) {
  ASSERT_TRUE(store.OpenWriteConnection());
  const int32_t id = store.WriteSingleRecord(Recording(900));
  ASSERT_GT(id, 0);
  const fs::path copy = env.MakeDir("copy") / "data.db";
  fs::copy_file(DbPath(), copy);
  fs::copy_file(fs::path(DbPath().string() + "-wal"), fs::path(copy.string() + "-wal"));
  EXPECT_EQ(SideConnection(copy).Text("SELECT torsoid FROM trecords WHERE id=" + std::to_string(id)), "900");
}

// A row and its JSON copy written as a pair reach the file together or not at
// all: a pair that is never committed (the program killed in between) leaves
// neither behind.
TEST_F(RecordWritesTest, RowAndJsonOfAPairAreStoredTogetherOrNotAtAll) {
  ASSERT_TRUE(store.OpenWriteConnection());
  ASSERT_TRUE(store.BeginRecordPair());
  const int32_t kept = store.WriteSingleRecord(Recording(301));
  ASSERT_GT(kept, 0);
  ASSERT_TRUE(store.WriteJsonRecord(Recording(301), kept));
  EXPECT_EQ(SideConnection(DbPath()).Text("SELECT COUNT(*) FROM trecords"), "0");  // not yet visible
  ASSERT_TRUE(store.CommitRecordPair());
  EXPECT_EQ(SideConnection(DbPath()).Text("SELECT COUNT(*) FROM tjson WHERE dbrefid=" + std::to_string(kept)), "1");

  ASSERT_TRUE(store.BeginRecordPair());
  const int32_t lost = store.WriteSingleRecord(Recording(302));
  ASSERT_GT(lost, 0);
  ASSERT_TRUE(store.CloseWriteConnection());  // ends without a commit, as a crash would
  EXPECT_EQ(SideConnection(DbPath()).Text("SELECT COUNT(*) FROM trecords WHERE torsoid=302"), "0");
  EXPECT_EQ(SideConnection(DbPath()).Text("SELECT COUNT(*) FROM trecords"), "1");
}

}  // namespace
}  // namespace orvana::test

namespace orvana::test {
namespace {

using TorsoIdIndexTest = StoreTest;

// No path (two instances on a shared folder, a future fault) can store a
// recording twice: the second insert is refused, logged and nothing stays.
TEST_F(TorsoIdIndexTest, ASecondRowForTheSameTorsoIdIsRefusedAndLogged) {
  ASSERT_NE(Store(Recording(4711)), 0);
  EXPECT_EQ(Store(Recording(4711)), 0);
  SideConnection db(DbPath());
  EXPECT_EQ(db.Text("SELECT COUNT(*) FROM trecords"), "1");
  EXPECT_EQ(db.Text("SELECT COUNT(*) FROM tjson"), "1");
  EXPECT_NE(LogText().find(": Failure In WriteSingleRecord: UNIQUE constraint failed: trecords.torsoid"),
            std::string::npos)
      << LogText();
}

// A file made by an earlier version has a plain index, perhaps with rows
// stored twice. It gains the unique index at the first open; the later twins
// move to a table of their own, so no row is lost.
TEST_F(TorsoIdIndexTest, AnOlderFileGainsTheUniqueIndexWithoutLosingRows) {
  {
    SideConnection db(DbPath());
    db.Exec("DROP INDEX trecords_torsoid; CREATE INDEX trecords_torsoid ON trecords (\"torsoid\");");
    for (const char* row : {"(1, 'a')", "(2, 'b')", "(1, 'a-twin')", "(NULL, 'n1')", "(NULL, 'n2')", "(1, 'a-3')"})
      db.Exec(std::string("INSERT INTO trecords (torsoid, baseid) VALUES ") + row + ";");
  }
  ASSERT_TRUE(store.OpenReadConnection());
  EXPECT_EQ(store.FindTorsoId(1), 1);
  store.CloseReadConnection();
  SideConnection db(DbPath());
  EXPECT_EQ(db.Text("SELECT \"unique\" FROM pragma_index_list('trecords') WHERE name='trecords_torsoid'"), "1");
  EXPECT_EQ(db.Text("SELECT group_concat(baseid, ',') FROM (SELECT baseid FROM trecords ORDER BY id)"), "a,b,n1,n2");
  EXPECT_EQ(db.Text("SELECT group_concat(baseid, ',') FROM (SELECT baseid FROM trecords_duplicates ORDER BY id)"),
            "a-twin,a-3");
  EXPECT_NE(LogText().find(": DB-File upgraded: torsoid index made unique, 2 rows stored twice moved to table "
                           "trecords_duplicates"),
            std::string::npos)
      << LogText();
  // Done once: the next store finds nothing to do.
  const std::string log = LogText();
  RecordStore again(app);
  ASSERT_TRUE(again.OpenWriteConnection());
  again.CloseWriteConnection();
  EXPECT_EQ(LogText(), log);
}

}  // namespace
}  // namespace orvana::test
