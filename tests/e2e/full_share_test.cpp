// The records or link folder on a small tmpfs that fills in the middle of
// an export: the log names the disk's own cause with the file, no staged file
// is left behind, no row names a file that is not whole, and once there is
// room the rest is exported, each PDF once.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace orvana::e2e {
namespace {

constexpr const char* kNoSpace = "No space left on device";

class FullShare : public ::testing::Test {
 protected:
  FullShare() : world(WorldOptions{.recordings = 6, .seed = 35, .interval = 1}) {}

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the folder is a small tmpfs";
    ASSERT_EQ(world.Configure(), "");
    // PDFs of 5 pages each, so the size decides how many fit.
    for (const auto& r : world.server.Recordings()) {
      const std::string id = standin::BaseIdOf(r);
      std::string pdf = world.server.PdfBytes(id);
      pdf.insert(pdf.find('\n') + 1, "%" + std::string(5 * 4096 - 100, 'x') + "\n");
      world.server.SetPdf(id, pdf);
    }
  }

  void TearDown() override {
    if (!mounted.empty()) ::umount2(mounted.c_str(), MNT_DETACH);
  }

  // A tmpfs of `pages` pages at the folder.
  void MountSmall(const fs::path& folder, int pages) {
    fs::create_directories(folder);
    const std::string options = "size=" + std::to_string(pages * 4096);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    mounted = folder.string();
  }
  void Enlarge() { ASSERT_EQ(::mount("tmpfs", mounted.c_str(), "tmpfs", MS_REMOUNT, "size=16m"), 0); }

  std::vector<std::string> Staged() const {
    std::vector<std::string> left;
    for (const fs::path& folder : {world.PdfFolder(), world.LinkFolder()})
      for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".part") || name.ends_with(".~")) left.push_back(name);
      }
    return left;
  }

  // Each row's files are whole.
  void ExpectRowsWhole() {
    for (const auto& row : QueryDb(world.DbFile(), "SELECT baseid, pdffile, inifile FROM trecords")) {
      EXPECT_EQ(test::ReadFile(row.at("pdffile")), world.server.PdfBytes(row.at("baseid"))) << row.at("baseid");
      EXPECT_TRUE(fs::exists(row.at("inifile"))) << row.at("baseid");
    }
  }

  void ExpectAllOnceAfterRoomIsMade() {
    Enlarge();
    ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
    EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 6);
    EXPECT_EQ(FilesIn(world.PdfFolder(), ".pdf").size(), 6u);
    ExpectRowsWhole();
    EXPECT_EQ(Staged(), std::vector<std::string>{});
  }

  World world;
  std::string mounted;
};

TEST_F(FullShare, FullDuringAPdfWrite) {
  // The marker takes one page; three PDFs fit, the fourth does not.
  MountSmall(world.RecordsFolder(), 16);
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  const auto log = LogMessages(world.LogFile());
  const long cause = FindLog(log, "Failure in GetPDF, saving file: cannot write " + world.PdfFolder().string());
  ASSERT_GE(cause, 0);
  EXPECT_NE(log[static_cast<std::size_t>(cause)].find(kNoSpace), std::string::npos) << log[cause];
  const long rows = CountRows(world.DbFile(), "trecords");
  EXPECT_GE(rows, 1);
  EXPECT_LT(rows, 6);
  ExpectRowsWhole();
  EXPECT_EQ(Staged(), std::vector<std::string>{});
  std::printf("full PDF folder: rows %ld of 6, then all after room is made\n", rows);
  ExpectAllOnceAfterRoomIsMade();
}

TEST_F(FullShare, FullDuringAnIniWrite) {
  // Marker, the first recording's INI file and shortcut; the second's do not fit.
  MountSmall(world.LinkFolder(), 4);
  ASSERT_EQ(world.RunRequests(1), 0) << test::ReadFile(world.OutputFile());
  const auto log = LogMessages(world.LogFile());
  long cause = FindLog(log, std::string("Failure In WriteInfiFile: ") + kNoSpace + ": " + world.LinkFolder().string());
  if (cause < 0) cause = FindLog(log, std::string("Failure In WriteLnkFile: ") + kNoSpace + ": " + world.LinkFolder().string());
  EXPECT_GE(cause, 0);
  const long rows = CountRows(world.DbFile(), "trecords");
  EXPECT_LT(rows, 6);
  ExpectRowsWhole();
  EXPECT_EQ(Staged(), std::vector<std::string>{});
  std::printf("full link folder: rows %ld of 6, then all after room is made\n", rows);
  ExpectAllOnceAfterRoomIsMade();
}

}  // namespace
}  // namespace orvana::e2e
