#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app_fixture.h"

namespace orvana {
namespace {
namespace fs = std::filesystem;

// Children of this process that have ended but were never waited for.
int ZombieChildren() {
  int zombies = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string stat = test::ReadFile(entry.path() / "stat");
    const size_t close = stat.rfind(')');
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
  test::TestPlatform os{programDir.string()};
};

TEST_F(PosixPlatformTest, FoldersFollowTheEnvironment) {
  EXPECT_EQ(os.SpecialFolderPath(35, false), env.DataHome().string());
  EXPECT_EQ(os.SpecialFolderPath(99, false), "");
  EXPECT_EQ(os.ProgramFolder(), programDir.string());
  EXPECT_EQ(PosixPlatform::HiveFile(RegRoot::CurrentUser), (env.RegistryDir() / "HKEY_CURRENT_USER.reg").string());
  EXPECT_EQ(PosixPlatform::HiveFile(RegRoot::LocalMachine),
            (env.RegistryDir() / "HKEY_LOCAL_MACHINE.reg").string());
  ::unsetenv("ORVANA_REGISTRY_DIR");
  EXPECT_EQ(PosixPlatform::HiveFile(RegRoot::CurrentUser),
            (env.ConfigHome() / "OrvanaIF" / "HKEY_CURRENT_USER.reg").string());
  EXPECT_EQ(PosixPlatform::HiveFile(RegRoot::LocalMachine), "/etc/OrvanaIF/HKEY_LOCAL_MACHINE.reg");
  ::unsetenv("XDG_DATA_HOME");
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
  EXPECT_EQ(os.GetSetting("OrvanaIF", "Settings", "APIKEY", "dflt"), "123");
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, "Software\\VB and VBA Program Settings\\OrvanaIF\\Settings", "apikey"),
            RegValue(std::string("123")));
  os.RegWriteDword(RegRoot::CurrentUser, "Software\\VB and VBA Program Settings\\OrvanaIF\\Settings", "num", 1);
  EXPECT_EQ(os.GetSetting("OrvanaIF", "Settings", "num", "d"), "d");  // not text: absent
}

TEST_F(PosixPlatformTest, OneInstancePerUser) {
  auto first = std::make_unique<test::TestPlatform>(programDir.string());
  test::TestPlatform second{programDir.string()};
  EXPECT_TRUE(first->ClaimSingleInstance());
  EXPECT_TRUE(first->ClaimSingleInstance());  // the holder asking again
  EXPECT_FALSE(second.ClaimSingleInstance());
  EXPECT_EQ(fs::path(PosixPlatform::InstanceLockFile()).parent_path(), env.RuntimeDir());
  const pid_t child = ::fork();  // another process of the same user
  if (child == 0) ::_exit(test::TestPlatform(programDir.string()).ClaimSingleInstance() ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  first.reset();  // the claim ends with its holder
  EXPECT_TRUE(second.ClaimSingleInstance());
}

TEST_F(PosixPlatformTest, AutostartEntries) {
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::LocalMachine), "");
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::CurrentUser), "");
  test::WriteFile(env.ConfigDirs() / "autostart" / "OrvanaIF.desktop",
                  "[Desktop Entry]\nType=Application\nExec=/opt/orvana/OrvanaIF --tray\n");
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::LocalMachine), "/opt/orvana/OrvanaIF --tray");
  const fs::path user = env.ConfigHome() / "autostart" / "OrvanaIF.desktop";
  test::WriteFile(user, "[Desktop Entry]\nType=Application\n");
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::CurrentUser), user.string());  // present, so never empty
  test::WriteFile(user, "[Desktop Entry]\nExec=x\nHidden=true\n");
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::CurrentUser), "");
  // Only the first folder of XDG_CONFIG_DIRS counts.
  const std::string dirs = (env.Root() / "first").string() + ":" + env.ConfigDirs().string();
  ::setenv("XDG_CONFIG_DIRS", dirs.c_str(), 1);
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
    const TimeZoneInfo tz = os.PosixPlatform::GetTimeZone();
    ASSERT_TRUE(tz.ok);
    EXPECT_EQ(tz.bias + (tz.daylight ? tz.daylightBias : tz.standardBias), k.minutes) << k.tz;
  }
  if (old) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST_F(PosixPlatformTest, CompanionRunsDirectlyWhenTheMachineBranchIsWritable) {
  const fs::path out = env.Root() / "companion-args";
  const fs::path exe = programDir / "OrvanaRK";
  test::WriteFile(exe, "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + out.string() + ".part\"\nmv \"" + out.string() +
                           ".part\" \"" + out.string() + "\"\n");
  fs::permissions(exe, fs::perms::owner_all);
  const std::string parameter = "RecordsFolder=/srv/Ärzte; rm -rf \"$HOME\" `id`";
  EXPECT_EQ(os.CompanionCommand(parameter), (std::vector<std::string>{exe.string(), parameter}));
  ASSERT_TRUE(os.StartCompanion(parameter));
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test::ReadFile(out), parameter + "|");  // one argument, no shell in between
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
  EXPECT_EQ(os.CompanionCommand("-x"), (std::vector<std::string>{"pkexec", exe, "-x"}));
}

TEST_F(PosixPlatformTest, MissingCompanionReportsFailure) {
  EXPECT_FALSE(os.StartCompanion("x"));
}

}  // namespace
}  // namespace orvana
