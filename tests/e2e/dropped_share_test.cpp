// The records and link folders on a share that drops: the program runs in a
// mount namespace of its own where the share (a tmpfs, a volume of its own)
// is bound below a mount point on the local disk. Unmounted lazily during an
// export, or not yet mounted when the program starts, the folders are not
// created on the local disk: the recordings wait as a "files" stop and are
// exported to the share once it is mounted again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "demo_config.h"
#include "e2e_support.h"

namespace orvana::e2e {
namespace {

using standin::Fault;
using standin::FaultSpec;
using standin::Route;

constexpr const char* kUnreachable = "Folder cannot be reached, it is not created on another volume than it was seen on: ";

class DroppedShare : public ::testing::Test {
 protected:
  DroppedShare() : world(WorldOptions{.recordings = 10, .days = 2, .seed = 34, .interval = 1}) {}

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the share is a tmpfs bound in a mount namespace";
    if (std::system("unshare --mount true >/dev/null 2>&1 && nsenter --version >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "unshare --mount or nsenter is not available here (no mount namespaces in this container)";
    fs::create_directories(server);
    fs::create_directories(mountPoint);
    if (::mount("tmpfs", server.c_str(), "tmpfs", 0, "size=64m") != 0)
      GTEST_SKIP() << "a tmpfs cannot be mounted here";
    mounted = true;
    fs::create_directories(server / "records");
    fs::create_directories(server / "links");
    demo::DemoConfig c;
    c.recordsFolder = (mountPoint / "records").string();
    c.linkFolder = (mountPoint / "links").string();
    c.user = standin::kDefaultUser;
    c.password = standin::kDefaultPassword;
    c.apiKey = standin::kDefaultApiKey;
    c.interval = 1;
    c.baseUrl = world.server.BaseUrl();
    ASSERT_EQ(demo::WriteDemoConfig(c), "");
  }

  void TearDown() override {
    if (mounted) ::umount2(server.c_str(), MNT_DETACH);
  }

  // The program in a mount namespace of its own, the share bound at the
  // mount point or not; it ends after `requests` timed requests.
  bool Start(Process& p, bool withShare, int requests = 100000) {
    const std::string program = (BinDir() / "OrvanaIF").string();
    const std::string script = withShare ? R"(mount --bind "$1" "$2" && exec "$3")" : R"(exec "$3")";
    return p.Start({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh",
                    server.string(), mountPoint.string(), program},
                   world.ProgramEnv({{"ORVANA_EXIT_AFTER_REQUESTS", std::to_string(requests)}}), world.OutputFile());
  }

  // Runs a mount command in the program's namespace (sh has exec'd it).
  static void InNamespace(const Process& p, const std::string& command) {
    const std::string line = "nsenter -t " + std::to_string(p.Pid()) + " -m -- " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }
  void Drop(const Process& p) { InNamespace(p, "umount -l '" + mountPoint.string() + "'"); }
  void Mount(const Process& p) {
    InNamespace(p, "mount --bind '" + server.string() + "' '" + mountPoint.string() + "'");
  }

  // What lies on the local disk below the mount point (seen from outside the
  // program's namespace, where the share is never mounted).
  std::vector<std::string> LocalFiles() const {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(mountPoint)) files.push_back(e.path().string());
    return files;
  }

  std::string StatusText() const {
    return std::regex_replace(test::ReadFile(world.DataFolder() / "status.json"), std::regex(R"(\\/)"), "/");
  }
  bool StatusSaysFilesStop() const {
    const std::string text = StatusText();
    return text.find("\"kind\":\"files\"") != std::string::npos &&
           text.find("cannot be reached") != std::string::npos;
  }
  // Requests so far: each asks the service for its ticker once.
  long Requests() const {
    long n = 0;
    for (const auto& r : world.server.Requests()) n += r.path.find("/ticker") != std::string::npos;
    return n;
  }

  // Every recording on the share once, whole, with its INI file and
  // shortcut, and no staged file left.
  void ExpectAllOnTheShare(long expected) {
    EXPECT_EQ(CountRows(world.DbFile(), "trecords"), expected);
    const fs::path pdfs = server / "records" / "Orvana" / "PDF";
    EXPECT_EQ(FilesIn(pdfs, ".pdf").size(), static_cast<std::size_t>(expected));
    EXPECT_EQ(FilesIn(server / "links", ".ini").size(), static_cast<std::size_t>(expected));
    EXPECT_EQ(FilesIn(server / "links", ".lnk").size(), static_cast<std::size_t>(expected));
    EXPECT_EQ(FilesIn(pdfs, ".part"), std::vector<std::string>{});
    EXPECT_EQ(FilesIn(server / "links", ".~"), std::vector<std::string>{});
    for (const auto& r : world.server.Recordings()) {
      const std::string id = standin::BaseIdOf(r);
      EXPECT_EQ(test::ReadFile(pdfs / (id + ".pdf")), world.server.PdfBytes(id)) << id;
    }
  }

  World world;
  fs::path server = world.env.Root() / "server";
  fs::path mountPoint = world.env.Root() / "praxis";
  bool mounted = false;
};

TEST_F(DroppedShare, UnmountedDuringAnExportTheRecordingsWaitAndGoToTheShareOnceItIsBack) {
  // The first PDF stalls after its first byte, so the share drops while the
  // PDF is being staged on it; the staged file can then be neither renamed
  // nor removed until the share is back.
  world.server.SetFault(Route::Pdf, FaultSpec{.kind = Fault::Stall, .delayMs = 1500, .times = 1});
  const fs::path sharePdfs = server / "records" / "Orvana" / "PDF";
  Process p;
  ASSERT_TRUE(Start(p, true));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(sharePdfs) && !FilesIn(sharePdfs, ".part").empty(); }, 60s));
  Drop(p);
  ASSERT_TRUE(WaitFor([&] { return StatusSaysFilesStop(); }, 60s)) << StatusText();
  const long dropped = Requests();
  // Two more requests that find the share away.
  ASSERT_TRUE(WaitFor([&] { return Requests() >= dropped + 2; }, 60s));
  const auto log = LogMessages(world.LogFile());
  const long rowsWhileAway = CountRows(world.DbFile(), "trecords");
  EXPECT_EQ(LocalFiles(), std::vector<std::string>{});
  for (const char* folder : {"records", "links"})
    EXPECT_EQ(CountLog(log, kUnreachable + (mountPoint / folder).string()), 1) << "said once: " << folder;
  EXPECT_TRUE(StatusSaysFilesStop()) << StatusText();
  const std::size_t stagedWhileAway = FilesIn(sharePdfs, ".part").size();
  EXPECT_GE(stagedWhileAway, 1u) << "the staged PDF waits on the share";
  // A row names files that are on the share.
  for (const auto& row : QueryDb(world.DbFile(), "SELECT pdffile FROM trecords"))
    EXPECT_TRUE(fs::exists(server / "records" / "Orvana" / "PDF" / fs::path(row.at("pdffile")).filename()));

  Mount(p);
  const long back = Requests();
  ASSERT_TRUE(WaitFor([&] { return CountRows(world.DbFile(), "trecords") == 10; }, 60s));
  const long recovered = Requests();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(30s), 0);
  ExpectAllOnTheShare(10);
  EXPECT_EQ(LocalFiles(), std::vector<std::string>{});
  EXPECT_FALSE(StatusSaysFilesStop()) << StatusText();
  std::printf("dropped share: rows while away %ld, staged files left on the share while away %zu, local files %zu, "
              "requests until recovery %ld\n",
              rowsWhileAway, stagedWhileAway, LocalFiles().size(), recovered - back);
}

TEST_F(DroppedShare, NotYetMountedAtStartUpTheRecordingsWaitForTheShare) {
  {
    Process first;
    ASSERT_TRUE(Start(first, true, 1));
    ASSERT_EQ(first.Wait(60s), 0) << test::ReadFile(world.OutputFile());
  }
  ASSERT_EQ(CountRows(world.DbFile(), "trecords"), 10);
  world.server.AddRecording(MakeRecording(340001, "34000-1"));
  world.server.AddRecording(MakeRecording(340002, "34000-2"));

  Process p;
  ASSERT_TRUE(Start(p, false));
  ASSERT_TRUE(WaitFor([&] { return StatusSaysFilesStop(); }, 60s)) << StatusText();
  const long away = Requests();
  ASSERT_TRUE(WaitFor([&] { return Requests() >= away + 2; }, 60s));
  EXPECT_EQ(LocalFiles(), std::vector<std::string>{});
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 10);

  Mount(p);
  const long back = Requests();
  ASSERT_TRUE(WaitFor([&] { return CountRows(world.DbFile(), "trecords") == 12; }, 60s));
  const long recovered = Requests();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(30s), 0);
  ExpectAllOnTheShare(12);
  EXPECT_EQ(LocalFiles(), std::vector<std::string>{});
  std::printf("share mounted after start-up: local files %zu, requests until recovery %ld\n", LocalFiles().size(),
              recovered - back);
}

}  // namespace
}  // namespace orvana::e2e
