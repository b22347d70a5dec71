// The fresh database copied from the template into the shared data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace orvana
