// The records running programs keep in the shared data folder: which of them
// a start takes for its own session's unexpected end, and what it leaves
// alone (another user's, one whose process runs, anything planted).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "sync/run_record.h"

namespace orvana {
namespace {
namespace fs = std::filesystem;

RunRecord Record(const std::string& user, uint32_t pid, int minute) {
  return RunRecord{user, pid, DateTime{2026, 12, 13, 7, 0, 0}, DateTime{2026, 12, 13, 8, minute, 0}};
}

TEST(RunRecord, WhatTheProgramWritesReadsBackAndForgedRecordsDoNot) {
  const RunRecord r = Record("anna", 4711, 15);
  const auto read = ReadRunRecordJson(RunRecordJson(r));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(RunRecordJson(*read), RunRecordJson(r));
  EXPECT_EQ(RunRecordJson(r),
            "{\"user\":\"anna\",\"pid\":4711,\"started\":\"2026-12-13T07:00:00Z\",\"last_seen\":\"2026-12-13T08:15:00Z\"}\n");

  for (const char* forged : {"", "[]", "{\"user\":\"anna\"}", "{\"user\":\"\",\"pid\":1}", "{\"user\":7,\"pid\":1}",
                             "{\"user\":\"anna\",\"pid\":0}", "{\"user\":\"anna\",\"pid\":-4}",
                             "{\"user\":\"anna\",\"pid\":99999999999}", "{\"user\":\"anna\",\"pid\":\"12\"}"}) {
    SCOPED_TRACE(forged);
    EXPECT_FALSE(ReadRunRecordJson(forged).has_value());
  }
  const auto absurd = ReadRunRecordJson("{\"user\":\"anna\",\"pid\":3,\"last_seen\":\"9999-01-01T00:00:00Z\"}");
  ASSERT_TRUE(absurd.has_value());
  EXPECT_FALSE(absurd->lastSeen);
}

TEST(RunRecord, OnlyThisUsersRecordsOfEndedProcessesAreTakenEachOnce) {
  test::TestEnv env;
  const std::string folder = env.MakeDir("data").string();
  std::string error;
  auto write = [&](const RunRecord& r) { ASSERT_TRUE(WriteRunRecord(folder, r, error)) << error; };
  write(Record("anna", 100, 30));   // ended
  write(Record("anna", 101, 10));   // ended earlier
  write(Record("anna", 200, 40));   // still runs (another session of hers)
  write(Record("bernd", 300, 50));  // another user's, ended
  write(Record("anna", 999, 55));   // this process itself
  // Planted: a record under another process's name, one that is no record,
  // and a link to one of hers.
  test::WriteFile(fs::path(folder) / "Running.400.json", RunRecordJson(Record("anna", 401, 1)));
  test::WriteFile(fs::path(folder) / "Running.500.json", "not json");
  test::WriteFile(env.Root() / "elsewhere.json", RunRecordJson(Record("anna", 600, 1)));
  fs::create_symlink(env.Root() / "elsewhere.json", fs::path(folder) / "Running.600.json");
  ASSERT_EQ(::mkfifo((fs::path(folder) / "Running.700.json").c_str(), 0600), 0);  // must not block the start

  const auto runs = [](uint32_t pid) { return pid == 200 || pid == 999; };
  const std::vector<RunRecord> ended = TakeEndedRuns(folder, "anna", 999, runs);
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].pid, 101u);  // oldest first
  EXPECT_EQ(ended[1].pid, 100u);
  EXPECT_FALSE(fs::exists(RunRecordPath(folder, 100)));
  EXPECT_FALSE(fs::exists(RunRecordPath(folder, 101)));
  for (uint32_t kept : {200u, 300u, 999u, 400u, 500u})
    EXPECT_TRUE(fs::exists(RunRecordPath(folder, kept))) << kept;
  EXPECT_TRUE(fs::exists(env.Root() / "elsewhere.json"));

  EXPECT_TRUE(TakeEndedRuns(folder, "anna", 999, runs).empty());  // said once
  EXPECT_EQ(TakeEndedRuns(folder, "bernd", 999, runs).size(), 1u);

  RemoveRunRecord(folder, 999);
  EXPECT_FALSE(fs::exists(RunRecordPath(folder, 999)));
}

}  // namespace
}  // namespace orvana
