// The fresh database copied from the template into the shared data folder.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/template_copy.h"
#include "support/test_env.h"

namespace orvana {
namespace {
namespace fs = std::filesystem;

class TemplateCopy : public ::testing::Test {
 protected:
  TemplateCopy() {
    test::WriteFile(source, "template");
    test::WriteFile(victim, "the other user's own file\n");
  }
  bool OnlyTargetAndSourceLeft() const {
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path() != target && e.path() != source && e.path() != victim) return false;
    return true;
  }

  test::TestEnv env;
  fs::path folder = env.MakeDir("data");
  fs::path source = folder / "empty.db";
  fs::path target = folder / "data.db";
  fs::path victim = folder / "victim.txt";
};

// In a folder shared through a group the other users must be able to write
// the database: its mode is what the umask allows, not the template's.
TEST_F(TemplateCopy, TheCopyGetsTheModeTheUmaskAllows) {
  fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  struct Umask {
    mode_t saved = ::umask(002);
    ~Umask() { ::umask(saved); }
  } groupShared;
  ASSERT_EQ(CopyTemplateInto(source.string(), target.string(), false), "");
  EXPECT_EQ(test::ReadFile(target), "template");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  EXPECT_TRUE(OnlyTargetAndSourceLeft());
}

// A link standing at the name is never written through: kept when the copy
// may not replace what is there, replaced itself when it may.
TEST_F(TemplateCopy, ALinkAtTheNameIsNeverWrittenThrough) {
  fs::create_symlink(victim, target);
  EXPECT_EQ(CopyTemplateInto(source.string(), target.string(), false), "");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
  EXPECT_EQ(test::ReadFile(victim), "the other user's own file\n");

  EXPECT_EQ(CopyTemplateInto(source.string(), target.string(), true), "");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
  EXPECT_EQ(test::ReadFile(target), "template");
  EXPECT_EQ(test::ReadFile(victim), "the other user's own file\n");
  EXPECT_TRUE(OnlyTargetAndSourceLeft());
}

TEST_F(TemplateCopy, AMissingTemplateLeavesNothingBehind) {
  fs::remove(source);
  EXPECT_NE(CopyTemplateInto(source.string(), target.string(), false), "");
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  EXPECT_TRUE(OnlyTargetAndSourceLeft());
}

// A copy is renamed into place only once it is whole and its check agrees;
// otherwise it is removed and the reason returned.
TEST_F(TemplateCopy, ACopyTheCheckRefusesNeverTakesTheName) {
  std::string checked;
  const std::string error = CopyTemplateInto(source.string(), target.string(), false, [&](const std::string& path) {
    checked = test::ReadFile(path);
    return std::string("not a database");
  });
  EXPECT_EQ(error, "not a database");
  EXPECT_EQ(checked, "template") << "the check sees the whole, synced copy";
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  EXPECT_TRUE(OnlyTargetAndSourceLeft());
}

// A disk that runs full in the middle of the copy: nothing under the name,
// no staging file left, and the disk's own words. Needs root for the mount.
TEST_F(TemplateCopy, ACopyCutByAFullDiskIsRemovedWithTheDisksOwnCause) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no mount namespace of its own for this test";
  const fs::path small = env.MakeDir("small");
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
  test::WriteFile(source, std::string(24576, 'x'));
  const fs::path cut = small / "data.db";
  EXPECT_EQ(CopyTemplateInto(source.string(), cut.string(), false), "No space left on device");
  EXPECT_TRUE(fs::is_empty(small));
  ::umount2(small.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace orvana
