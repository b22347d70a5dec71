// OrvanaRK as the settings page starts it: one parameter, a real registry
// file and a real autostart entry in a per-test home.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core_api.h"
#include "app/platform/platform.h"
#include "support/test_env.h"

// Passed to posix_spawn so the companion inherits the test's environment, including whatever the
// per-test TestEnv has set for its home.
extern char** environ;

namespace orvana {
namespace {
namespace fs = std::filesystem;

// ORVANA_BIN_DIR wins only when it is set, non-empty and holds an OrvanaRK file. Otherwise the
// compile-time path is used, and without one the bare name; posix_spawn does not search PATH, so
// the bare name resolves against the current directory.
std::string CompanionPath() {
  if (const char* dir = std::getenv("ORVANA_BIN_DIR"); dir && *dir) {
    const fs::path p = fs::path(dir) / "OrvanaRK";
    if (fs::exists(p)) return p.string();
  }
#ifdef ORVANA_RK_PATH
  return ORVANA_RK_PATH;
#else
  return "OrvanaRK";
#endif
}

struct RunResult {
  // Stays -1 when the spawn fails or the child ends by a signal rather than an exit.
  int exitCode = -1;
  std::string stderrText;
};

class CompanionTest : public ::testing::Test {
 protected:
  // Each run truncates one stderr file in the test root, so stderrText holds only that run's
  // output. waitpid has no timeout, so a companion that never ends hangs the test.
  RunResult Run(const std::vector<std::string>& args) {
    const fs::path errFile = env_.Root() / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string exe = CompanionPath();
    // posix_spawn takes non-const char*, but it does not write through these pointers; exe and
    // args outlive the call.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.stderrText = test::ReadFile(errFile);
    return result;
  }

  std::string RecordsFolderValue() {
    auto os = CreatePlatform();
    const RegValue v = os->RegRead(RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder");
    const auto* text = std::get_if<std::string>(&v);
    return text ? *text : "<none>";
  }

  fs::path MachineHive() const { return env_.RegistryDir() / "HKEY_LOCAL_MACHINE.reg"; }
  fs::path AutostartEntry() const { return env_.ConfigHome() / "autostart" / "OrvanaIF.desktop"; }

  test::TestEnv env_;
};

// The path goes last. The semicolon test below shows that everything after the third separator is
// taken as the path, semicolons included.
const std::string kRecordsCommand = "recordsfolder;Software\\Norvadex\\Kuvo\\FileSystem;RecordsFolder;";

TEST_F(CompanionTest, RecordsFolderCommandWritesTheMachineValue) {
  const RunResult r = Run({kRecordsCommand + "/srv/kuvo/records"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(RecordsFolderValue(), "/srv/kuvo/records");
}

TEST_F(CompanionTest, PathWithSemicolonsBlanksAndQuotesIsKeptWhole) {
  // The literal is split after the hex escapes because 'b' is a hex digit and would otherwise
  // extend the escape. The path ends in a semicolon, holds blanks and quotes, and carries a
  // two-byte UTF-8 sequence.
  const std::string path = "/srv/Praxis Dr. \"A\"; Aufbereitung;2024/\xC3\x9C" "bersicht;";
  const RunResult r = Run({kRecordsCommand + path});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(RecordsFolderValue(), path);
}

TEST_F(CompanionTest, AutostartOnWritesTheUsersDesktopEntryAndOffRemovesIt) {
  // The blank, '%' and '$' test the quoting of Exec in the desktop entry.
  const std::string exe = "/opt/Orvana IF/100%$x/OrvanaIF";
  RunResult r = Run({"autostart;1;OrvanaIF;" + exe});
  ASSERT_EQ(r.exitCode, 0) << r.stderrText;
  const std::string entry = test::ReadFile(AutostartEntry());
  EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
  // Traced: "100%$x" becomes 100%%\\$x inside the quotes. '%' is doubled, and '$' gets a backslash
  // that is itself escaped once more in the file.
  EXPECT_NE(entry.find("\nExec=\"/opt/Orvana IF/100%%\\\\$x/OrvanaIF\"\n"), std::string::npos) << entry;
  EXPECT_FALSE(fs::exists(MachineHive())) << "autostart on POSIX never touches the machine hive";

  // The third run repeats the removal to show that it is idempotent.
  r = Run({"autostart;0;OrvanaIF;" + exe});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_FALSE(fs::exists(AutostartEntry()));
  // Removing an entry that is already gone is no failure.
  EXPECT_EQ(Run({"autostart;0;OrvanaIF;" + exe}).exitCode, 0);
}

TEST_F(CompanionTest, AutostartOnReplacesAnEarlierEntry) {
  ASSERT_EQ(Run({"autostart;1;OrvanaIF;/old/OrvanaIF"}).exitCode, 0);
  ASSERT_EQ(Run({"autostart;1;OrvanaIF;/new/OrvanaIF"}).exitCode, 0);
  const std::string entry = test::ReadFile(AutostartEntry());
  EXPECT_NE(entry.find("Exec=\"/new/OrvanaIF\""), std::string::npos) << entry;
  EXPECT_EQ(entry.find("/old/"), std::string::npos);
}

// name becomes the gtest test name through the generator below, so it may hold only letters and
// digits.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
};

// Makes gtest print the case name instead of raw bytes in failure output.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class CompanionRefusalTest : public CompanionTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CompanionRefusalTest, RefusesAndChangesNothing) {
  // Something to keep: an earlier value and an earlier entry.
  ASSERT_EQ(Run({kRecordsCommand + "/kept"}).exitCode, 0);
  ASSERT_EQ(Run({"autostart;1;OrvanaIF;/kept/OrvanaIF"}).exitCode, 0);
  // Both files are captured byte for byte after the setup runs, so any write by the refused call,
  // even an identical rewrite that reorders the hive, shows up.
  const std::string hiveBefore = test::ReadFile(MachineHive());
  const std::string entryBefore = test::ReadFile(AutostartEntry());

  const RunResult r = Run(GetParam().args);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.stderrText.find("OrvanaRK: "), std::string::npos);
  EXPECT_NE(r.stderrText.find("refused"), std::string::npos) << r.stderrText;
  EXPECT_EQ(test::ReadFile(MachineHive()), hiveBefore);
  EXPECT_EQ(test::ReadFile(AutostartEntry()), entryBefore);
  EXPECT_EQ(RecordsFolderValue(), "/kept");
}

// The two refused autostart-off cases show that removal checks the name and program too. The last
// two cases show that exactly one parameter is required.
INSTANTIATE_TEST_SUITE_P(
    BadParameters, CompanionRefusalTest,
    ::testing::Values(
        Refusal{"ForeignKey", {"recordsfolder;Software\\Microsoft\\Windows\\CurrentVersion\\Run;RecordsFolder;/x"}},
        Refusal{"ForeignValueName", {"recordsfolder;Software\\Norvadex\\Kuvo\\FileSystem;BaseFolder;/x"}},
        Refusal{"RelativePath", {kRecordsCommand + "records/here"}},
        Refusal{"EmptyPath", {kRecordsCommand}},
        Refusal{"ControlCharacterInPath", {kRecordsCommand + "/a\nb"}},
        Refusal{"FourthCommand", {"deletekey;Software\\Norvadex\\Kuvo\\FileSystem;RecordsFolder;/x"}},
        Refusal{"AutostartOtherName", {"autostart;1;Evil;/opt/OrvanaIF"}},
        Refusal{"AutostartOtherSwitch", {"autostart;2;OrvanaIF;/opt/OrvanaIF"}},
        Refusal{"AutostartOtherProgram", {"autostart;1;OrvanaIF;/bin/sh"}},
        Refusal{"AutostartRelativeProgram", {"autostart;1;OrvanaIF;OrvanaIF"}},
        Refusal{"AutostartOffOtherProgram", {"autostart;0;OrvanaIF;/usr/bin/OrvanaIFx"}},
        Refusal{"NoParameter", {}},
        Refusal{"TwoParameters", {kRecordsCommand + "/x", "extra"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvana
