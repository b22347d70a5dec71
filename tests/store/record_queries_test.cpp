// The look-ups: stored or not, newest row, its request time, its JSON text.
#include "store_fixture.h"

namespace orvana::test {
namespace {

using RecordQueriesTest = StoreTest;

// A stored recording is answered with its own torsoid and anything else with 0, zero and negative
// numbers included. The store opens and closes its own read connection for this and shows no
// message box.
TEST_F(RecordQueriesTest, FindTorsoIdAnswersStoredUnknownAndZero) {
  ASSERT_GT(Store(Recording(4711)), 0);
  EXPECT_EQ(store.FindTorsoId(4711), 4711);
  EXPECT_EQ(store.FindTorsoId(4712), 0);
  EXPECT_EQ(store.FindTorsoId(0), 0);
  EXPECT_EQ(store.FindTorsoId(-4711), 0);
  // A caller that wants to read more after FindTorsoId must open the read connection again.
  EXPECT_EQ(store.ReadConnection(), nullptr) << "FindTorsoId closes what it opened";
  EXPECT_TRUE(ui.boxes.empty());
}

// The export pipeline holds the writer open while it asks for each recording.
TEST_F(RecordQueriesTest, FindTorsoIdSeesRowsWhileTheWriterStaysOpen) {
  // The writer's own uncommitted work is visible to the look-up, and the look-up leaves the writer
  // open for the next recording.
  ASSERT_TRUE(store.OpenWriteConnection());
  EXPECT_EQ(store.FindTorsoId(21), 0);
  ASSERT_GT(store.WriteSingleRecord(Recording(21)), 0);
  EXPECT_EQ(store.FindTorsoId(21), 21);
  EXPECT_NE(store.WriteConnection(), nullptr);
  EXPECT_TRUE(ui.boxes.empty());
}

// The torsoid arrives as the text "815" instead of a number, yet the look-up by the number 815
// still matches the stored row.
TEST_F(RecordQueriesTest, FindTorsoIdFindsATorsoIdDeliveredAsText) {
  auto d = Recording(0);
  d->Set("torsoid", "815");
  ASSERT_GT(Store(d), 0);
  EXPECT_EQ(store.FindTorsoId(815), 815);
}

// Even a read connection the caller opened is gone afterwards, so FindTorsoId must not be called
// in the middle of a caller's own reading.
TEST_F(RecordQueriesTest, FindTorsoIdClosesTheReadConnectionEvenIfTheCallerOpenedIt) {
  ASSERT_TRUE(store.OpenReadConnection());
  EXPECT_EQ(store.FindTorsoId(1), 0);
  EXPECT_EQ(store.ReadConnection(), nullptr);
}

// Unlike FindTorsoId, GetMaxRecordId opens nothing. It returns -1 without an open read connection,
// 0 on an empty table, and otherwise the largest id.
TEST_F(RecordQueriesTest, GetMaxRecordIdNeedsTheCallersConnection) {
  EXPECT_EQ(store.GetMaxRecordId(), -1) << "not opened";
  ASSERT_TRUE(store.OpenReadConnection());
  EXPECT_EQ(store.GetMaxRecordId(), 0) << "empty table";
  store.CloseReadConnection();

  Store(Recording(10));
  const int32_t newest = Store(Recording(11));
  ASSERT_TRUE(store.OpenReadConnection());
  EXPECT_EQ(store.GetMaxRecordId(), newest);
  EXPECT_TRUE(ui.boxes.empty());
}

// The time comes from the pinned clock at storing. Empty text stands for three cases: no read
// connection, an unknown id, or a NULL ts_request.
TEST_F(RecordQueriesTest, GetTsRequestByIdGivesTheStoringTimeOrEmptyText) {
  const int32_t id = Store(Recording(12));
  EXPECT_EQ(store.GetTsRequestById(id), "") << "not opened";
  ASSERT_TRUE(store.OpenReadConnection());
  EXPECT_EQ(store.GetTsRequestById(id), GetUtcTimestamp(app));
  EXPECT_EQ(store.GetTsRequestById(id + 1), "");
  SideConnection(DbPath()).Exec("UPDATE trecords SET ts_request = NULL;");
  EXPECT_EQ(store.GetTsRequestById(id), "");
}

// A second tjson row for the same dbrefid ("later") does not replace the answer, so the first
// stored row wins.
TEST_F(RecordQueriesTest, GetJsonByDbRefIdGivesTheFirstRowOrEmptyText) {
  const int32_t id = Store(Recording(13));
  ASSERT_TRUE(store.OpenReadConnection());
  const std::string json = store.GetJsonByDbRefId(id);
  EXPECT_EQ(json.rfind("{\"torsoid\":13,", 0), 0u) << json;
  EXPECT_EQ(store.GetJsonByDbRefId(id + 1), "");
  EXPECT_EQ(store.GetJsonByDbRefId(0), "");

  SideConnection(DbPath()).Exec("INSERT INTO tjson (dbrefid, json) VALUES (" + std::to_string(id) + ", 'later');");
  EXPECT_EQ(store.GetJsonByDbRefId(id), json);
}

// On a failed query the store shows no box and writes no log line.
TEST_F(RecordQueriesTest, QueryFailuresGiveNeutralResultsSilently) {
  // Changed after the store checked the file at its first open (a file that
  // looks like this at the check is replaced).
  ASSERT_TRUE(store.OpenReadConnection());
  store.CloseReadConnection();
  SideConnection(DbPath()).Exec("DROP TABLE tjson; ALTER TABLE trecords RENAME TO old;");
  ASSERT_TRUE(store.OpenReadConnection());
  EXPECT_EQ(store.GetMaxRecordId(), -1);
  EXPECT_EQ(store.GetTsRequestById(1), "");
  EXPECT_EQ(store.GetJsonByDbRefId(1), "");
  store.CloseReadConnection();
  // Here FindTorsoId gives -1, not 0, so a failed look-up can be told apart from a recording that
  // is not stored.
  EXPECT_EQ(store.FindTorsoId(1), -1);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(LogText(), "");
}

}  // namespace
}  // namespace orvana::test
