/*
 * Tests the POSIX platform layer inside a sandboxed TestEnv. It covers folders and registry hive
 * files derived from environment variables, settings kept in a per-user registry branch, a
 * per-user single-instance lock whose folder must belong to the user, autostart desktop entries,
 * time-zone bias from the C library, and starting the companion program with no shell in between.
 * TestPlatform is built on a program folder below the TestEnv root. Several tests change
 * environment variables, either directly or through ScopedEnv, and their checks depend on the
 * order of those changes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app_fixture.h"
#include "support/scoped_env.h"

namespace orvana {
namespace {
namespace fs = std::filesystem;

// Children of this process that have ended but were never waited for.
int ZombieChildren() {
  // Reads /proc/<pid>/stat for every process. The command name sits in parentheses and may itself
  // contain ')', so the last ')' is searched for. After it come a space, the one-letter state, a
  // space and the parent pid, which is why the state is read at close+2 and the parent pid parsed
  // from close+4.
  int zombies = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string stat = test::ReadFile(entry.path() / "stat");
    const size_t close = stat.rfind(')');
    // Text with no ')' or too short to hold the state and the parent pid is skipped, which also
    // keeps close+4 inside the string.
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    char state = stat[close + 2];
    long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);
    if (state == 'Z' && ppid == ::getpid()) ++zombies;
  }
  return zombies;
}

class PosixPlatformTest : public ::testing::Test {
 protected:
  test::TestEnv env;
  fs::path programDir = env.MakeDir("program");
  // Built from programDir, so env and programDir must stay declared above it.
  test::TestPlatform os{programDir.string()};
};

TEST_F(PosixPlatformTest, FoldersFollowTheEnvironment) {
  // Folder id 35 resolves to the data home, and an id the platform does not know, such as 99,
  // resolves to an empty string.
  EXPECT_EQ(os.SpecialFolderPath(35, false), env.DataHome().string());
  EXPECT_EQ(os.SpecialFolderPath(99, false), "");
  EXPECT_EQ(os.ProgramFolder(), programDir.string());
  EXPECT_EQ(PosixPlatform::HiveFile(RegRoot::CurrentUser), (env.RegistryDir() / "HKEY_CURRENT_USER.reg").string());
  EXPECT_EQ(PosixPlatform::HiveFile(RegRoot::LocalMachine),
            (env.RegistryDir() / "HKEY_LOCAL_MACHINE.reg").string());
  ::unsetenv("ORVANA_REGISTRY_DIR");
  // Without ORVANA_REGISTRY_DIR the user hive falls back to the config home, and the machine hive
  // falls back to a fixed folder under /etc.
  EXPECT_EQ(PosixPlatform::HiveFile(RegRoot::CurrentUser),
            (env.ConfigHome() / "OrvanaIF" / "HKEY_CURRENT_USER.reg").string());
  EXPECT_EQ(PosixPlatform::HiveFile(RegRoot::LocalMachine), "/etc/OrvanaIF/HKEY_LOCAL_MACHINE.reg");
  ::unsetenv("XDG_DATA_HOME");
  // With XDG_DATA_HOME unset the data folder falls back to ~/.local/share, and passing true also
  // creates it.
  EXPECT_EQ(os.SpecialFolderPath(35, false), (env.Home() / ".local" / "share").string());
  EXPECT_EQ(os.SpecialFolderPath(35, true), (env.Home() / ".local" / "share").string());
  EXPECT_TRUE(fs::is_directory(env.Home() / ".local" / "share"));
}

TEST_F(PosixPlatformTest, DefaultProgramFolderIsTheExecutablesFolder) {
  PosixPlatform real;
  EXPECT_EQ(real.ProgramFolder(), fs::read_symlink("/proc/self/exe").parent_path().string());
  EXPECT_TRUE(real.GetOsVersion().ok);
}

TEST_F(PosixPlatformTest, SettingsLiveInTheUserBranch) {
  EXPECT_EQ(os.GetSetting("OrvanaIF", "Settings", "apikey", "dflt"), "dflt");
  os.SaveSetting("OrvanaIF", "Settings", "apikey", "123");
  // Value names match regardless of case: the value saved as apikey is found as APIKEY, under the
  // user-branch key that the next check spells out.
  EXPECT_EQ(os.GetSetting("OrvanaIF", "Settings", "APIKEY", "dflt"), "123");
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, "Software\\VB and VBA Program Settings\\OrvanaIF\\Settings", "apikey"),
            RegValue(std::string("123")));
  os.RegWriteDword(RegRoot::CurrentUser, "Software\\VB and VBA Program Settings\\OrvanaIF\\Settings", "num", 1);
  // GetSetting returns only text values, so a DWORD under the same key reads as absent and yields
  // the default.
  EXPECT_EQ(os.GetSetting("OrvanaIF", "Settings", "num", "d"), "d");  // not text: absent
}

TEST_F(PosixPlatformTest, OneInstancePerUser) {
  auto first = std::make_unique<test::TestPlatform>(programDir.string());
  test::TestPlatform second{programDir.string()};
  EXPECT_TRUE(first->ClaimSingleInstance());
  // Only the holder may claim again; any other platform object is refused.
  EXPECT_TRUE(first->ClaimSingleInstance());  // the holder asking again
  EXPECT_FALSE(second.ClaimSingleInstance());
  EXPECT_EQ(fs::path(PosixPlatform::InstanceLockFile()).parent_path(), env.RuntimeDir());
  const pid_t child = ::fork();  // another process of the same user
  // The child leaves through _exit, so the parent's copies of test state are not torn down in it;
  // exit code 1 means the other process was refused.
  if (child == 0) ::_exit(test::TestPlatform(programDir.string()).ClaimSingleInstance() ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  // Destroying the holder releases the claim, so the platform refused before can now take it.
  first.reset();  // the claim ends with its holder
  EXPECT_TRUE(second.ClaimSingleInstance());
}

using test::ScopedEnv;

// Uses lstat, so a link reports its own mode rather than its target's; the setuid, setgid and
// sticky bits are kept along with the permissions.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Another user must not be able to plant the claim: it lives only in a
// folder that is this user's own, mode 0700, and otherwise in one the
// program makes so below the user's cache folder.
TEST_F(PosixPlatformTest, TheInstanceClaimLivesOnlyInAFolderOfTheUsersOwn) {
  // With XDG_CACHE_HOME unset, the fallback folder lies below ~/.cache.
  ScopedEnv cache("XDG_CACHE_HOME", nullptr);
  const fs::path own = env.Home() / ".cache" / "OrvanaIF";
  const fs::path open = env.MakeDir("open");
  // World-writable with the sticky bit, as a shared temporary folder is; it must not be used for
  // the claim.
  fs::permissions(open, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
  const fs::path linked = env.Root() / "linked-run";
  fs::create_directory_symlink(env.RuntimeDir(), linked);
  const fs::path lax = env.MakeDir("lax");
  fs::permissions(lax, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                  fs::perm_options::replace);
  struct Case {
    const char* name;
    std::optional<fs::path> runtime;  // nullopt: XDG_RUNTIME_DIR unset
    fs::path folder;                  // where the claim goes
  };
  // Only the first case keeps the runtime folder; every other case falls back to own, whose mode
  // is then checked to be exactly 0700.
  const Case cases[] = {
      {"a runtime folder of the user's own", env.RuntimeDir(), env.RuntimeDir()},
      {"no runtime folder", std::nullopt, own},
      {"a runtime folder everybody may write", open, own},
      {"a runtime folder the group may read", lax, own},
      {"a link to the user's runtime folder", linked, own},
      {"a relative runtime folder", fs::path("run"), own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime ? c.runtime->c_str() : nullptr);
    EXPECT_EQ(fs::path(PosixPlatform::InstanceLockFile()).parent_path(), c.folder);
    if (c.folder == own) EXPECT_EQ(ModeOf(own), 0700u);
  }

  // A lock someone holds on the old shared place no longer counts.
  ScopedEnv runtime("XDG_RUNTIME_DIR", open.c_str());
  const std::string name = "OrvanaIF-" + std::to_string(::getuid()) + ".lock";
  // Plants and locks a file under the name the claim would use in the rejected folder; the real
  // claim must ignore it.
  const int planted = ::open((open / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(planted, 0);
  ASSERT_EQ(::flock(planted, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(os.ClaimSingleInstance());
  test::TestPlatform second{programDir.string()};
  EXPECT_FALSE(second.ClaimSingleInstance());  // the real claim still holds
  ::close(planted);

  // The program's own folder, loosened or replaced by a link, is put back
  // or not used; a claim that cannot be made does not lock the user out.
  fs::permissions(own, fs::perms::all, fs::perm_options::replace);
  // Computing the lock path tightens the loosened folder back to 0700.
  EXPECT_EQ(fs::path(PosixPlatform::InstanceLockFile()).parent_path(), own);
  EXPECT_EQ(ModeOf(own), 0700u);
  fs::remove_all(own);
  fs::create_directory_symlink(env.RuntimeDir(), own);
  // A link in place of own yields no lock path at all, and claiming then still succeeds.
  EXPECT_EQ(PosixPlatform::InstanceLockFile(), "");
  EXPECT_TRUE(test::TestPlatform(programDir.string()).ClaimSingleInstance());
}

// Another user's lock file, wherever it stands, is never taken as this
// user's program already running. Giving a file to another user needs root.
TEST_F(PosixPlatformTest, AnotherUsersLockFileNeverMeansAlreadyRunning) {
  // Handing files to another uid needs root, so other runs skip this test.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user (CI runs as root)";
  constexpr uid_t kOther = 65534;  // nobody
  ScopedEnv cache("XDG_CACHE_HOME", nullptr);
  const std::string name = "OrvanaIF-" + std::to_string(::getuid()) + ".lock";
  auto plant = [&](const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    EXPECT_GE(fd, 0) << file;
    EXPECT_EQ(::fchown(fd, kOther, kOther), 0);
    EXPECT_EQ(::fchmod(fd, 0666), 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
  };

  // Where the claim lived without XDG_RUNTIME_DIR: the shared /tmp.
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    const fs::path inTmp = fs::path("/tmp") / name;
    // A file already at that name in the shared /tmp is left untouched, and the test skips.
    if (fs::exists(fs::symlink_status(inTmp))) GTEST_SKIP() << inTmp << " exists already; not touched";
    const int planted = plant(inTmp);
    test::TestPlatform victim{programDir.string()};
    EXPECT_TRUE(victim.ClaimSingleInstance());
    ::close(planted);
    fs::remove(inTmp);
  }
  // A runtime folder that belongs to another user.
  {
    const fs::path foreign = env.MakeDir("foreign-run");
    fs::permissions(foreign, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::chown(foreign.c_str(), kOther, kOther), 0);
    const int planted = plant(foreign / name);
    ScopedEnv runtime("XDG_RUNTIME_DIR", foreign.c_str());
    // A runtime folder owned by another uid is not used, and the claim moves to the user's cache
    // folder.
    EXPECT_EQ(fs::path(PosixPlatform::InstanceLockFile()).parent_path(), env.Home() / ".cache" / "OrvanaIF");
    test::TestPlatform victim{programDir.string()};
    EXPECT_TRUE(victim.ClaimSingleInstance());
    ::close(planted);
  }
  // Another user's file in the user's own folder (root may put one there):
  // replaced by the user's own.
  {
    // The planted file is replaced by one owned by the effective user, which then holds the real
    // claim, so a second platform is refused.
    const int planted = plant(env.RuntimeDir() / name);
    test::TestPlatform victim{programDir.string()};
    EXPECT_TRUE(victim.ClaimSingleInstance());
    struct stat st {};
    ASSERT_EQ(::stat((env.RuntimeDir() / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    test::TestPlatform second{programDir.string()};
    EXPECT_FALSE(second.ClaimSingleInstance());
    ::close(planted);
  }
}

TEST_F(PosixPlatformTest, AutostartEntries) {
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::LocalMachine), "");
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::CurrentUser), "");
  test::WriteFile(env.ConfigDirs() / "autostart" / "OrvanaIF.desktop",
                  "[Desktop Entry]\nType=Application\nExec=/opt/orvana/OrvanaIF --tray\n");
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::LocalMachine), "/opt/orvana/OrvanaIF --tray");
  const fs::path user = env.ConfigHome() / "autostart" / "OrvanaIF.desktop";
  test::WriteFile(user, "[Desktop Entry]\nType=Application\n");
  // A user entry without an Exec line still gives its own path, so its mere presence never reads
  // as empty.
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::CurrentUser), user.string());  // present, so never empty
  test::WriteFile(user, "[Desktop Entry]\nExec=x\nHidden=true\n");
  // Hidden=true turns the entry off, and it reads as empty.
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::CurrentUser), "");
  // Only the first folder of XDG_CONFIG_DIRS counts.
  const std::string dirs = (env.Root() / "first").string() + ":" + env.ConfigDirs().string();
  ::setenv("XDG_CONFIG_DIRS", dirs.c_str(), 1);
  // The entry now sits only in the second listed folder, so nothing is found.
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::LocalMachine), "");
}

TEST_F(PosixPlatformTest, TimeZoneFromTheCLibrary) {
  struct Case {
    const char* tz;
    long minutes;  // bias + the bias in effect
  } cases[] = {{"UTC0", 0}, {"CET-1", -60}, {"EST5", 300}, {"IST-5:30", -330}};
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  for (const Case& k : cases) {
    ::setenv("TZ", k.tz, 1);
    ::tzset();
    // The qualified call skips any override in TestPlatform, so the C-library path itself is
    // tested.
    const TimeZoneInfo tz = os.PosixPlatform::GetTimeZone();
    ASSERT_TRUE(tz.ok);
    EXPECT_EQ(tz.bias + (tz.daylight ? tz.daylightBias : tz.standardBias), k.minutes) << k.tz;
  }
  // TZ is put back the way it was, unset if it had been unset, and tzset makes the C library take
  // it up again.
  if (old) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST_F(PosixPlatformTest, CompanionRunsDirectlyWhenTheMachineBranchIsWritable) {
  const fs::path out = env.Root() / "companion-args";
  const fs::path exe = programDir / "OrvanaRK";
  // The stub writes its arguments to a .part file and then renames it, so the poll below never
  // sees a half-written file.
  test::WriteFile(exe, "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + out.string() + ".part\"\nmv \"" + out.string() +
                           ".part\" \"" + out.string() + "\"\n");
  fs::permissions(exe, fs::perms::owner_all);
  // Quotes, a semicolon, $HOME and backticks would all take effect if a shell parsed this text;
  // arriving as one unchanged argument shows that none did.
  const std::string parameter = "RecordsFolder=/srv/Ärzte; rm -rf \"$HOME\" `id`";
  EXPECT_EQ(os.CompanionCommand(parameter), (std::vector<std::string>{exe.string(), parameter}));
  ASSERT_TRUE(os.StartCompanion(parameter));
  // Polls for up to 5 seconds (500 × 10 ms) for the companion's output.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test::ReadFile(out), parameter + "|");  // one argument, no shell in between
  // StartCompanion must reap its child; this polls for up to 2 seconds (200 × 10 ms) for the
  // zombie count to reach zero.
  int zombies = 1;
  for (int i = 0; i < 200 && (zombies = ZombieChildren()) > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(zombies, 0);
}

TEST_F(PosixPlatformTest, CompanionGoesThroughPkexecOtherwise) {
  // A plain file where a folder should be: not creatable, even for root.
  test::WriteFile(env.Root() / "not-a-folder", "x");
  ::setenv("ORVANA_REGISTRY_DIR", (env.Root() / "not-a-folder" / "sub").c_str(), 1);
  const std::string exe = (programDir / "OrvanaRK").string();
  // With the machine branch unwritable, the same command is run through pkexec.
  EXPECT_EQ(os.CompanionCommand("-x"), (std::vector<std::string>{"pkexec", exe, "-x"}));
}

TEST_F(PosixPlatformTest, MissingCompanionReportsFailure) {
  // The program folder holds no companion executable, so starting it reports failure.
  EXPECT_FALSE(os.StartCompanion("x"));
}

}  // namespace
}  // namespace orvana
