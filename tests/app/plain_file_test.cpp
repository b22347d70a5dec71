// The opener for files of fixed name in the shared data folder: whatever
// another user put under the name (a link to one of our files, a FIFO, a
// device, a hard link, a folder) is named and left alone: not followed, not
// emptied, not waited on.
#include "app/plain_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/test_env.h"

namespace orvana {
namespace {
namespace fs = std::filesystem;

// One planted object: how to make it at the fixed name, the open flags to try with, and the exact
// refusal text that both OpenPlainFile and WhatIsNotPlain must give.
struct PlantCase {
  const char* name;
  // Receives the fixed path to plant at and the victim file that a link may point to.
  std::function<void(const fs::path& at, const fs::path& victim)> plant;
  int flags;
  const char* refused;  // "" when the open succeeds
};

TEST(PlainFileTest, OnlyAPlainFileOfOneLinkIsOpenedAndNothingElseIsFollowedEmptiedOrWaitedOn) {
  const PlantCase cases[] = {
      {"a plain file", [](const fs::path& at, const fs::path&) { test::WriteFile(at, "mine"); }, O_WRONLY | O_APPEND,
       ""},
      {"a symbolic link to another's file", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); },
       O_WRONLY | O_APPEND | O_CREAT, "a symbolic link"},
      {"a link, opened to be emptied", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); },
       O_RDWR | O_CREAT | O_TRUNC, "a symbolic link"},
      {"a dangling link", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v.string() + ".new", at); },
       O_WRONLY | O_CREAT, "a symbolic link"},
      {"a hard link, opened to be emptied", [](const fs::path& at, const fs::path& v) { fs::create_hard_link(v, at); },
       O_RDWR | O_CREAT | O_TRUNC, "a file with 2 hard links"},
      // No reader: a plain open for writing would wait for one for ever.
      {"a FIFO, for writing", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); },
       O_WRONLY | O_APPEND | O_CREAT, "a FIFO"},
      {"a FIFO, for reading", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); },
       O_RDONLY, "a FIFO"},
      {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, O_RDONLY, "a folder"},
      {"a folder, for writing", [](const fs::path& at, const fs::path&) { fs::create_directory(at); },
       O_WRONLY | O_CREAT, "a folder"},
      {"a link to a device", [](const fs::path& at, const fs::path&) { fs::create_symlink("/dev/null", at); },
       O_WRONLY | O_CREAT, "a symbolic link"},
  };
  // Each case builds its own TestEnv, so nothing planted by one case is left for the next.
  for (const PlantCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestEnv env;
    const fs::path victim = env.Root() / "victim.txt";
    test::WriteFile(victim, "secret");
    // The fixed name lies in a data folder, and the victim lies outside it next to the root.
    const fs::path at = env.MakeDir("data") / "Log.txt";
    c.plant(at, victim);

    // Pre-filled so the test shows that OpenPlainFile always overwrites the refusal, leaving it
    // empty on success.
    std::string refused = "stale";
    const int fd = OpenPlainFile(at.string(), c.flags, 0666, refused);
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(WhatIsNotPlain(at.string()), c.refused);
    // An empty expected refusal marks the one case in which the open must succeed.
    if (*c.refused) {
      EXPECT_LT(fd, 0);
    } else {
      ASSERT_GE(fd, 0);
      // Switched back to blocking for the writes that follow.
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
      ::close(fd);
    }
    // Whatever the flags, including O_TRUNC and O_CREAT, the victim keeps its content and no file
    // appears at the dangling link's target.
    EXPECT_EQ(test::ReadFile(victim), "secret");
    EXPECT_FALSE(fs::exists(victim.string() + ".new"));
  }
}

TEST(PlainFileTest, ADeviceItselfIsRefused) {
  std::string refused;
  EXPECT_LT(OpenPlainFile("/dev/null", O_WRONLY, 0, refused), 0);
  EXPECT_EQ(refused, "a device");
}

TEST(PlainFileTest, AFileItCreatesGetsTheModeTheUmaskAllowsAndTruncationEmptiesOnlyAPlainFile) {
  test::TestEnv env;
  const fs::path at = env.Root() / "Export.lock";
  // The created mode must be 0666 & ~mask: 0664 under umask 002 and 0640 under 027.
  for (mode_t mask : {mode_t{002}, mode_t{027}}) {
    fs::remove(at);
    // umask is process-wide, so it is put back right after the open and before any ASSERT can
    // leave the test early.
    const mode_t before = ::umask(mask);
    std::string refused;
    const int fd = OpenPlainFile(at.string(), O_RDWR | O_CREAT, 0666, refused);
    ::umask(before);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    ::close(fd);
  }
  test::WriteFile(at, "4711");
  std::string refused;
  // O_TRUNC without O_CREAT on an existing plain file of one link really empties it.
  const int fd = OpenPlainFile(at.string(), O_RDWR | O_TRUNC, 0, refused);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(test::ReadFile(at), "");
}

TEST(PlainFileTest, AMissingFileIsNoRefusal) {
  test::TestEnv env;
  std::string refused = "stale";
  EXPECT_LT(OpenPlainFile((env.Root() / "missing.txt").string(), O_RDONLY, 0, refused), 0);
  // errno is left as the failed open set it, so a caller can tell a missing file apart from a
  // refusal, which stays empty here.
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(refused, "");
  std::string text;
  EXPECT_FALSE(ReadPlainFile((env.Root() / "missing.txt").string(), 100, text, refused));
  EXPECT_EQ(refused, "");
}

TEST(PlainFileTest, ReadingTakesAtMostTheBytesAskedForAndNothingThroughALink) {
  test::TestEnv env;
  const fs::path file = env.Root() / "status.json";
  test::WriteFile(file, std::string(10000, 'x'));
  std::string text, refused;
  // The read stops at the cap: 5000 of the 10000 bytes come back.
  ASSERT_TRUE(ReadPlainFile(file.string(), 5000, text, refused));
  EXPECT_EQ(text.size(), 5000u);

  const fs::path link = env.Root() / "link.json";
  fs::create_symlink(file, link);
  EXPECT_FALSE(ReadPlainFile(link.string(), 5000, text, refused));
  EXPECT_EQ(refused, "a symbolic link");
  // A refused read also clears the text it was given.
  EXPECT_EQ(text, "");
  EXPECT_EQ(RefusedToOpen(link.string(), refused), "Refused to open " + link.string() + ": it is a symbolic link");
}

}  // namespace
}  // namespace orvana
