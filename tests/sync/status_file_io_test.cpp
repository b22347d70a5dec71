// status.json in the shared data folder: every user of the workstation may
// write there, so what stands under the name is read only when it is a plain
// file, and the replacement never writes through a link put in its place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/test_env.h"
#include "sync/status_file.h"

namespace orvana {
namespace {
namespace fs = std::filesystem;

ProgramStatus Failing() {
  ProgramStatus s;
  s.failing = true;
  s.kind = StopKind::Login;
  s.message = "login refused";
  s.failingSince = DateTime{2026, 12, 13, 7, 15, 0};
  s.consecutiveFailures = 3;
  return s;
}

TEST(StatusFileIo, WrittenWithTheModeTheUmaskAllowsAndReadBack) {
  test::TestEnv env;
  const fs::path folder = env.MakeDir("data");
  const mode_t before = ::umask(002);
  std::string error;
  const bool written = ReplaceStatusFile(folder.string(), StatusJson(Failing()), error);
  ::umask(before);
  ASSERT_TRUE(written) << error;
  struct stat st {};
  ASSERT_EQ(::stat((folder / kStatusFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);  // a group sharing the folder may replace it

  std::string refused = "stale";
  const auto read = ReadStatusFile(folder.string(), &refused);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->consecutiveFailures, 3);
  EXPECT_EQ(refused, "");
}

// A link to another file (here one that reads as a status file, so reading
// it would be taken for ours) or a FIFO (which would hold the start-up up)
// is not read; the next replacement puts a plain file in its place and
// leaves the link's target alone.
TEST(StatusFileIo, ALinkOrFifoInItsPlaceIsNotReadAndIsReplacedNotWrittenThrough) {
  const struct {
    const char* what;
    std::function<void(const fs::path& at, const fs::path& victim)> plant;
  } cases[] = {
      {"a symbolic link", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); }},
      {"a FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestEnv env;
    const fs::path folder = env.MakeDir("data");
    const fs::path victim = env.Root() / "victim.json";
    const std::string victimText = StatusJson(Failing());
    test::WriteFile(victim, victimText);
    c.plant(folder / kStatusFileName, victim);

    std::string refused;
    EXPECT_FALSE(ReadStatusFile(folder.string(), &refused).has_value());
    EXPECT_EQ(refused, c.what);

    std::string error;
    ASSERT_TRUE(ReplaceStatusFile(folder.string(), StatusJson(ProgramStatus{}), error)) << error;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / kStatusFileName)));
    EXPECT_EQ(test::ReadFile(victim), victimText);
    const auto read = ReadStatusFile(folder.string(), &refused);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->failing);
    EXPECT_EQ(refused, "");
  }
}

}  // namespace
}  // namespace orvana
