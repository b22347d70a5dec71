/*
 * Tests the path helpers. GetAbsolutePath normalises the text without touching the disk, while
 * GetFolderOfPath and FolderExists consult the disk. CreateFolderRecursive reports whether it made
 * the folder, found it already there or failed. Each test gets a fresh TestEnv, and the fixture's
 * root string is read from it when the fixture is built.
 */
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
  // Members are initialised in declaration order, so env must stay declared above this line or
  // Root() would be called on an unbuilt object.
  std::string root = env.Root().string();
};

TEST_F(Folders, AbsolutePathNormalisesWithoutNeedingTheFolder) {
  EXPECT_EQ(GetAbsolutePath(""), "");
  EXPECT_EQ(GetAbsolutePath(root + "/a/b/"), root + "/a/b");
  EXPECT_EQ(GetAbsolutePath(root + "/a/./c/../b"), root + "/a/b");
  EXPECT_EQ(GetAbsolutePath("/"), "/");
  // A relative path is resolved against the current working directory: rel/x becomes <cwd>/rel/x.
  EXPECT_EQ(GetAbsolutePath("rel/x"), (fs::current_path() / "rel/x").string());
}

TEST_F(Folders, FolderOfPath) {
  fs::create_directories(env.Root() / "dir");
  test::WriteFile(env.Root() / "dir" / "file.txt", "x");
  EXPECT_EQ(GetFolderOfPath(root + "/dir/"), root + "/dir");
  EXPECT_EQ(GetFolderOfPath(root + "/dir/file.txt"), root + "/dir");
  // A path that does not exist gives an empty string, not its parent folder.
  EXPECT_EQ(GetFolderOfPath(root + "/nothing"), "");
  EXPECT_EQ(GetFolderOfPath(""), "");
}

TEST_F(Folders, FolderExistsKeepsThePathAsGiven) {
  fs::create_directories(env.Root() / "dir");
  EXPECT_TRUE(FolderExists(root + "/dir"));
  EXPECT_TRUE(FolderExists(root + "/dir/../dir/"));
  EXPECT_FALSE(FolderExists(root + "/no/../pe"));
  // The message quotes the path exactly as it was given, without normalising it.
  EXPECT_EQ(FolderNotFoundMessage(root + "/no/../pe"), "Ordner: " + root + "/no/../pe nicht gefunden!");
  EXPECT_FALSE(FolderExists(""));
  EXPECT_EQ(FolderNotFoundMessage(""), "Ordner:  nicht gefunden!");
}

TEST_F(Folders, CreateFolderRecursive) {
  EXPECT_EQ(CreateFolderRecursive(root + "/a/b/c"), FolderCreation::Created);
  EXPECT_TRUE(fs::is_directory(env.Root() / "a" / "b" / "c"));
  EXPECT_EQ(CreateFolderRecursive(root + "/a/b/c"), FolderCreation::Existed);
  EXPECT_EQ(CreateFolderRecursive(root + "/a/b/d/"), FolderCreation::Created);
  test::WriteFile(env.Root() / "file", "x");
  std::string failure;
  // A plain file standing where a folder of the chain should be makes creation fail, and the
  // optional out-string is filled with a reason.
  EXPECT_EQ(CreateFolderRecursive(root + "/file/sub", &failure), FolderCreation::Failed);
  EXPECT_FALSE(failure.empty());
  std::string bare;
  // A bare name with no parent folder is refused, and nothing is made in the working directory.
  EXPECT_EQ(CreateFolderRecursive("bare-name-without-parent", &bare), FolderCreation::Failed);
  EXPECT_FALSE(bare.empty());
  EXPECT_FALSE(fs::exists("bare-name-without-parent"));
}

}  // namespace
}  // namespace orvana
