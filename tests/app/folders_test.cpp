#include "app/folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_env.h"

namespace orvana {
namespace {
namespace fs = std::filesystem;

class Folders : public ::testing::Test {
 protected:
  test::TestEnv env;
  std::string root = env.Root().string();
};

TEST_F(Folders, AbsolutePathNormalisesWithoutNeedingTheFolder) {
  EXPECT_EQ(GetAbsolutePath(""), "");
  EXPECT_EQ(GetAbsolutePath(root + "/a/b/"), root + "/a/b");
  EXPECT_EQ(GetAbsolutePath(root + "/a/./c/../b"), root + "/a/b");
  EXPECT_EQ(GetAbsolutePath("/"), "/");
  EXPECT_EQ(GetAbsolutePath("rel/x"), (fs::current_path() / "rel/x").string());
}

TEST_F(Folders, FolderOfPath) {
  fs::create_directories(env.Root() / "dir");
  test::WriteFile(env.Root() / "dir" / "file.txt", "x");
  EXPECT_EQ(GetFolderOfPath(root + "/dir/"), root + "/dir");
  EXPECT_EQ(GetFolderOfPath(root + "/dir/file.txt"), root + "/dir");
  EXPECT_EQ(GetFolderOfPath(root + "/nothing"), "");
  EXPECT_EQ(GetFolderOfPath(""), "");
}

TEST_F(Folders, CheckFolderKeepsThePathAsGiven) {
  fs::create_directories(env.Root() / "dir");
  EXPECT_EQ(CheckFolder(root + "/dir"), "OK");
  EXPECT_EQ(CheckFolder(root + "/dir/../dir/"), "OK");
  EXPECT_EQ(CheckFolder(root + "/no/../pe"), "Ordner: " + root + "/no/../pe nicht gefunden!");
  EXPECT_EQ(CheckFolder(""), "Ordner:  nicht gefunden!");
}

TEST_F(Folders, CreateFolderRecursive) {
  EXPECT_EQ(CreateFolderRecursive(root + "/a/b/c"), "");
  EXPECT_TRUE(fs::is_directory(env.Root() / "a" / "b" / "c"));
  EXPECT_EQ(CreateFolderRecursive(root + "/a/b/c"), "OK");
  EXPECT_EQ(CreateFolderRecursive(root + "/a/b/d/"), "");
  test::WriteFile(env.Root() / "file", "x");
  const std::string failure = CreateFolderRecursive(root + "/file/sub");
  EXPECT_FALSE(failure.empty());
  EXPECT_NE(failure, "OK");
  EXPECT_NE(CreateFolderRecursive("bare-name-without-parent"), "");
  EXPECT_FALSE(fs::exists("bare-name-without-parent"));
}

}  // namespace
}  // namespace orvana
