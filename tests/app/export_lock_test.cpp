// The data folder's export lock and the staging names that let two sessions
// write into the same folders. The other session is a forked child here, so
// the lock is seen across processes as the system keeps it.
#include "app/export_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <functional>
#include <set>
#include <string>

#include "app/staging_names.h"
#include "support/test_env.h"

namespace orvana {
namespace {
namespace fs = std::filesystem;

// A child that takes the lock, says so through a pipe and then waits to be
// killed, as a session killed in the middle of an export.
pid_t ChildHoldingTheLock(const std::string& path) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    ExportLock lock;
    const char answer = lock.TryTake(path) == ExportLock::Outcome::Taken ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char answer = 0;
  (void)!::read(ready[0], &answer, 1);
  ::close(ready[0]);
  return answer == 'y' ? pid : -1;
}

TEST(ExportLockTest, HeldByAnotherProcessUntilItIsKilledThenTakenWithItsLeftoversNoticed) {
  test::TestEnv env;
  const std::string path = (env.MakeDir("data") / kExportLockFileName).string();
  const pid_t child = ChildHoldingTheLock(path);
  ASSERT_GT(child, 0);

  ExportLock lock;
  EXPECT_EQ(lock.TryTake(path), ExportLock::Outcome::HeldElsewhere);
  EXPECT_FALSE(lock.Held());
  EXPECT_TRUE(ProcessIsRunning(static_cast<uint32_t>(child)));

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(ProcessIsRunning(static_cast<uint32_t>(child)));
  ASSERT_EQ(lock.TryTake(path), ExportLock::Outcome::Taken) << lock.Error();
  EXPECT_TRUE(lock.PreviousHolderVanished());

  // While held, another opening of the file (another session) is refused;
  // after a clean release the next holder finds nothing left behind.
  ExportLock other;
  EXPECT_EQ(other.TryTake(path), ExportLock::Outcome::HeldElsewhere);
  lock.Release();
  ASSERT_EQ(other.TryTake(path), ExportLock::Outcome::Taken);
  EXPECT_FALSE(other.PreviousHolderVanished());
}

// Who holds the lock, for the stop that names it: the kernel's word beats
// what anyone wrote into the file, and the time of taking is the file's
// last change.
TEST(ExportLockTest, TheHolderIsTheProcessTheKernelListsAndItsTimeTheFilesLastChange) {
  test::TestEnv env;
  const std::string path = (env.MakeDir("data") / kExportLockFileName).string();
  EXPECT_EQ(ReadExportLockHolder(path).pid, 0u);  // no file
  const pid_t child = ChildHoldingTheLock(path);
  ASSERT_GT(child, 0);
  ExportLockHolder holder = ReadExportLockHolder(path);
  EXPECT_EQ(holder.pid, static_cast<uint32_t>(child));
  ASSERT_TRUE(holder.takenAtUtc);

  test::WriteFile(path, "1");  // another user claims init holds it
  const struct timespec times[2] = {{1615377600, 0}, {1615377600, 0}};  // 2021-03-10 12:00:00 UTC
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  holder = ReadExportLockHolder(path);
  EXPECT_EQ(holder.pid, static_cast<uint32_t>(child));
  EXPECT_EQ(holder.takenAtUtc, (DateTime{2021, 3, 10, 12, 0, 0}));

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  holder = ReadExportLockHolder(path);  // nobody holds it: only the file speaks
  EXPECT_EQ(holder.pid, 1u);
}

TEST(ExportLockTest, AFolderThatCannotHoldTheLockFileIsAFailureNotAHolder) {
  test::TestEnv env;
  ExportLock lock;
  EXPECT_EQ(lock.TryTake((env.Root() / "missing" / kExportLockFileName).string()), ExportLock::Outcome::Failed);
  EXPECT_NE(lock.Error().find("missing"), std::string::npos) << lock.Error();
}

// Another user of the data folder put something else in the lock file's
// place: a link to a file only we may write (which the holder would empty
// and fill with its process id), a hard link to it, a FIFO that would hold
// the open up. It is refused and named, and nothing is written through it.
TEST(ExportLockTest, ALinkHardLinkOrFifoInPlaceOfTheLockFileIsRefusedAndNothingIsEmptiedThroughIt) {
  const struct {
    const char* what;
    std::function<void(const fs::path& at, const fs::path& victim)> plant;
  } cases[] = {
      {"a symbolic link", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); }},
      {"a file with 2 hard links", [](const fs::path& at, const fs::path& v) { fs::create_hard_link(v, at); }},
      {"a FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestEnv env;
    const fs::path victim = env.Root() / "private.key";
    test::WriteFile(victim, "only mine");
    const fs::path at = env.MakeDir("data") / kExportLockFileName;
    c.plant(at, victim);

    ExportLock lock;
    EXPECT_EQ(lock.TryTake(at.string()), ExportLock::Outcome::Failed);
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(lock.Refused(), c.what);
    EXPECT_EQ(lock.Error(), "Refused to open " + at.string() + ": it is " + c.what);
    lock.Release();
    EXPECT_EQ(test::ReadFile(victim), "only mine");
  }
}

TEST(StagingNamesTest, EveryNameIsFreshAndCarriesThisProcessAndMachine) {
  std::set<std::string> names;
  for (int i = 0; i < 100; ++i) names.insert(StagingName("~", "4711.pdf", ".part"));
  EXPECT_EQ(names.size(), 100u);
  const std::string name = *names.begin();
  EXPECT_EQ(name.rfind("~4711.pdf." + std::to_string(::getpid()) + "-" + StagingMachine(), 0), 0u) << name;
  const StagingOwner self{CurrentProcessId(), StagingMachine()};
  EXPECT_EQ(ReadStagingOwner(name, "~", ".part"), self);
  // A final name at the length limit still gets a temporary that fits.
  const std::string longest(251, 'x');
  const std::string shortened = StagingName("", longest + ".ini", ".~");
  EXPECT_LE(shortened.size(), 255u);
  EXPECT_EQ(ReadStagingOwner(shortened, "", ".~"), self);
  // The machine is 8 hex digits whatever the host is called.
  EXPECT_EQ(StagingMachine().size(), 8u);
  EXPECT_EQ(StagingMachine().find_first_not_of("0123456789abcdef"), std::string::npos) << StagingMachine();
}

TEST(StagingNamesTest, OwnerOfANameOrWhyItHasNone) {
  struct Case {
    const char* name;
    const char* prefix;
    const char* suffix;
    std::optional<StagingOwner> owner;
  };
  const Case cases[] = {
      {"~4711.pdf.1234-0a1b2c3d99887766.part", "~", ".part", StagingOwner{1234u, "0a1b2c3d"}},
      {"~1234-0a1b2c3d99887766.part", "~", ".part", StagingOwner{1234u, "0a1b2c3d"}},
      {"4711.1234-0a1b2c3d99887766.~", "", ".~", StagingOwner{1234u, "0a1b2c3d"}},
      // as earlier versions named them: a process but no machine, or neither
      {"~4711.pdf.1234-0a1b2c3d.part", "~", ".part", StagingOwner{1234u, ""}},
      {"a - b.lnk.99-ff.~", "", ".~", StagingOwner{99u, ""}},
      {"~4711.pdf.part", "~", ".part", StagingOwner{}},
      {"~4711.pdf.0123456789ab.part", "~", ".part", StagingOwner{}},
      {"4711.~", "", ".~", StagingOwner{}},
      // the exporting workstation's marker, written under a temporary first
      {"OrvanaIF.exporter.1234-0a1b2c3d99887766.new", "OrvanaIF.exporter.", ".new", StagingOwner{1234u, "0a1b2c3d"}},
      {"OrvanaIF.exporter.0123456789abcdef.new", "OrvanaIF.exporter.", ".new", StagingOwner{}},
      {"OrvanaIF.exporter", "OrvanaIF.exporter.", ".new", std::nullopt},
      {"OrvanaIF.exporter.0123456789abcdef.old", "OrvanaIF.exporter.", ".new", std::nullopt},
      // not staging files at all
      {"4711.pdf", "~", ".part", std::nullopt},
      {"4711.ini", "", ".~", std::nullopt},
      {"~.part", "~", ".part", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadStagingOwner(c.name, c.prefix, c.suffix), c.owner) << c.name;
}

TEST(StagingNamesTest, TheSweepJudgesThisMachinesFilesByProcessAndOthersByAge) {
  test::TestEnv env;
  const fs::path dir = env.MakeDir("pdf");
  // A process that has ended: a reaped child's id.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string self = std::to_string(::getpid());
  const std::string parent = std::to_string(::getppid());  // runs, and writes meanwhile as far as we know
  const std::string mine = StagingMachine();
  const std::string other = mine == "0123abcd" ? "fedcba98" : "0123abcd";
  using std::chrono::hours;
  struct Case {
    std::string name;
    hours changed;  // before now; negative: ahead of this machine's clock
    bool removed;
  };
  const std::string marker = "OrvanaIF.exporter.";
  const Case cases[] = {
      // this machine: by its process, whatever the file's time
      {"~1.pdf." + std::to_string(gone) + "-" + mine + "00ff00ff.part", hours(0), true},
      {"~2.pdf." + self + "-" + mine + "12345678.part", hours(0), true},
      {"~3.pdf." + parent + "-" + mine + "abcdef01.part", hours(48), false},
      {"~4.pdf." + std::to_string(gone) + "-" + mine + "00ff00ff.part", hours(-48), true},
      // another machine's: only once it is a day old
      {"~5.pdf." + parent + "-" + other + "abcdef01.part", hours(0), false},
      {"~6.pdf." + std::to_string(gone) + "-" + other + "abcdef01.part", hours(23), false},
      {"~7.pdf." + parent + "-" + other + "abcdef01.part", hours(25), true},
      {"~8.pdf." + std::to_string(gone) + "-" + other + "abcdef01.part", hours(-1), false},
      {"~9.pdf." + std::to_string(gone) + "-" + other + "abcdef01.part", hours(-48), false},
      // no machine in the name, so maybe another's: the same
      {"~9999-1.pdf.4194000-0123abcd.part", hours(0), false},
      {"~10.pdf." + std::to_string(gone) + "-0123abcd.part", hours(0), false},
      {"~11.pdf." + std::to_string(gone) + "-0123abcd.part", hours(25), true},
      {"~12.pdf.part", hours(0), false},
      {"~13.pdf.part", hours(25), true},
      // the marker's temporaries, killed before their rename: the same rules
      {marker + std::to_string(gone) + "-" + mine + "00ff00ff.new", hours(0), true},
      {marker + parent + "-" + mine + "abcdef01.new", hours(48), false},
      {marker + parent + "-" + other + "abcdef01.new", hours(0), false},
      {marker + std::to_string(gone) + "-" + other + "abcdef01.new", hours(25), true},
      {marker + "0123456789abcdef.new", hours(0), false},
      // no staging files
      {"4.pdf", hours(48), false},
      {"~notes.txt", hours(48), false},
      {"OrvanaIF.exporter", hours(48), false},
      {marker + "0123456789abcdef.old", hours(48), false},
      {marker + "0123456789abcdef.new.x", hours(48), false},
  };
  const auto now = fs::file_time_type::clock::now();
  std::size_t removed = 0;
  for (const auto& c : cases) {
    test::WriteFile(dir / c.name, "x");
    fs::last_write_time(dir / c.name, now - c.changed);
    removed += c.removed ? 1 : 0;
  }

  EXPECT_EQ(RemoveStaleStagingFiles(dir.string(), kDownloadStagingPrefix, kDownloadStagingSuffix) +
                RemoveStaleStagingFiles(dir.string(), marker, ".new"),
            removed);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
}

// The folder went away between the write and the rename (a share that
// dropped): the staged file cannot be removed then, and is once it is back,
// at the next request, not only at the next start.
TEST(StagingNamesTest, AStagedFileThatCouldNotBeRemovedIsRemovedOnceItsFolderIsBack) {
  test::TestEnv env;
  const fs::path share = env.MakeDir("share");
  const fs::path away = env.Root() / "share-away";
  const fs::path staged = share / StagingName("~", "4711.pdf", ".part");
  const fs::path gone = share / StagingName("~", "4712.pdf", ".part");
  test::WriteFile(staged, "x");
  fs::rename(share, away);
  RemoveStagingFile(staged.string());
  RemoveStagingFile(gone.string());
  EXPECT_EQ(RemoveLeftStagingFiles(), 2u);  // both wait: the folder is away
  fs::rename(away, share);
  EXPECT_TRUE(fs::exists(staged));
  EXPECT_EQ(RemoveLeftStagingFiles(), 0u);
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_TRUE(fs::is_empty(share));
}

}  // namespace
}  // namespace orvana
