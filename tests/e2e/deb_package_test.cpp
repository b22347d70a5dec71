// The Debian package as an administrator receives it: built by CPack from
// this build tree, checked with the Debian tools themselves, unpacked into a
// throw-away root, and the program from that root run against the stand-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "e2e_support.h"

namespace orvana::e2e {
namespace {

const std::string kDebName = std::string("orvana-if_") + ORVANA_VERSION + "_amd64.deb";
// The systemd user unit, the alternative to the autostart entry.
constexpr const char* kUserUnit = "/usr/lib/systemd/user/orvana-if.service";

// Runs a tool to its end; its exit status, with the output in `output`.
int RunTool(const std::vector<std::string>& argv, const fs::path& outputFile, std::string& output) {
  std::error_code ec;
  fs::remove(outputFile, ec);
  Process p;
  if (!p.Start(argv, {}, outputFile)) {
    output = "could not start " + argv[0];
    return -2;
  }
  const int status = p.Wait(300s);
  output = test::ReadFile(outputFile);
  return status;
}

// Builds the package into `folder` and returns its path ("" on failure,
// with the reason added to the test's failures).
fs::path BuildPackage(const fs::path& folder) {
  std::string out;
  const int status = RunTool({ORVANA_CPACK_COMMAND, "-G", "DEB", "--config", ORVANA_BUILD_DIR "/CPackConfig.cmake",
                          "-B", folder.string()},
                         folder.parent_path() / "cpack.txt", out);
  EXPECT_EQ(status, 0) << out;
  const fs::path deb = folder / kDebName;
  EXPECT_TRUE(fs::exists(deb)) << "no " << kDebName << " in " << folder << "\n" << out;
  return fs::exists(deb) ? deb : fs::path();
}

std::string Field(const fs::path& deb, const fs::path& scratch, const std::string& name) {
  std::string out;
  RunTool({"/usr/bin/dpkg-deb", "--field", deb.string(), name}, scratch / "field.txt", out);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

struct Entry {
  std::string mode, owner;
};

// Path (without the leading ".") -> mode and owner, from `dpkg-deb --contents`.
std::map<std::string, Entry> Contents(const fs::path& deb, const fs::path& scratch) {
  std::string out;
  EXPECT_EQ(RunTool({"/usr/bin/dpkg-deb", "--contents", deb.string()}, scratch / "contents.txt", out), 0) << out;
  std::map<std::string, Entry> entries;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string mode, owner, size, date, time, path;
    words >> mode >> owner >> size >> date >> time >> path;
    if (path.rfind("./", 0) == 0) path.erase(0, 1);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!path.empty()) entries[path] = {mode, owner};
  }
  return entries;
}

TEST(DebianPackage, HoldsTheProgramUnderUsrWithFoundDependenciesNoMaintainerScriptsAndNoLintianError) {
  test::TestEnv env;
  const fs::path deb = BuildPackage(env.Root() / "package");
  ASSERT_FALSE(deb.empty());

  EXPECT_EQ(Field(deb, env.Root(), "Package"), "orvana-if");
  EXPECT_EQ(Field(deb, env.Root(), "Version"), ORVANA_VERSION);
  EXPECT_EQ(Field(deb, env.Root(), "Architecture"), "amd64");
  // What the binaries link, as dpkg-shlibdeps found it, each with the least
  // version its symbols need.
  const std::string depends = Field(deb, env.Root(), "Depends");
  for (const char* lib : {"libc6 (>=", "libstdc++6 (>=", "libqt6widgets6 (>=", "libqt6core6 (>=",
                          "libcurl4 (>=", "libsqlite3-0 (>="}) {
    EXPECT_NE(depends.find(lib), std::string::npos) << lib << " missing in: " << depends;
  }

  const auto entries = Contents(deb, env.Root());
  for (const char* file : {"/usr/bin/OrvanaIF", "/usr/bin/OrvanaRK", "/usr/bin/empty.db",
                           "/usr/share/applications/orvana-if.desktop",
                           "/usr/share/icons/hicolor/64x64/apps/orvana-if.png", "/usr/share/doc/orvana-if/copyright",
                           "/usr/share/doc/orvana-if/changelog.gz", "/usr/share/man/man1/OrvanaIF.1.gz",
                           "/usr/share/man/man1/OrvanaRK.1.gz", kUserUnit}) {
    EXPECT_TRUE(entries.count(file)) << file;
  }
  EXPECT_EQ(entries.count("/usr/bin/OrvanaIF") ? entries.at("/usr/bin/OrvanaIF").mode : "", "-rwxr-xr-x");
  EXPECT_EQ(entries.count("/usr/bin/empty.db") ? entries.at("/usr/bin/empty.db").mode : "", "-rw-r--r--");
  for (const auto& [path, e] : entries) {
    EXPECT_TRUE(path == "/usr" || path.rfind("/usr/", 0) == 0) << path << " lies outside /usr";
    EXPECT_EQ(e.owner, "root/root") << path;
    // Nothing that would run with rights its caller does not have, and
    // nothing that starts by itself (services, session autostart): the one
    // user unit is there to be enabled by a user, and no link enables it.
    EXPECT_EQ(e.mode.find_first_of("sStT"), std::string::npos) << path << " " << e.mode;
    if (path == kUserUnit || path == "/usr/lib/systemd" || path == "/usr/lib/systemd/user") continue;
    for (const char* starter : {"/systemd", "/autostart", "/dbus-1", "/polkit-1", "/cron"}) {
      EXPECT_EQ(path.find(starter), std::string::npos) << path;
    }
  }

  // Only the control file and the checksums: no script runs at install,
  // upgrade or removal.
  std::string out;
  ASSERT_EQ(RunTool({"/usr/bin/dpkg-deb", "--control", deb.string(), (env.Root() / "control").string()},
                env.Root() / "ctrl.txt", out), 0) << out;
  EXPECT_EQ(FilesIn(env.Root() / "control"), (std::vector<std::string>{"control", "md5sums"}));

  ASSERT_EQ(::access("/usr/bin/lintian", X_OK), 0) << "lintian is not installed (scripts/install-deps.sh installs it)";
  const int lintian = RunTool({"/usr/bin/lintian", "--fail-on", "error", deb.string()}, env.Root() / "lintian.txt", out);
  EXPECT_EQ(lintian, 0) << out;
  EXPECT_EQ(out.find("\nE: "), std::string::npos) << out;
  EXPECT_NE(out.rfind("E: ", 0), 0u) << out;
}

TEST(DebianPackage, ProgramUnpackedIntoAThrowAwayRootExportsTheStandinsRecordings) {
  World world(WorldOptions{.recordings = 4, .seed = 7, .interval = 1});
  const fs::path deb = BuildPackage(world.env.Root() / "package");
  ASSERT_FALSE(deb.empty());
  const fs::path root = world.env.Root() / "root";
  std::string out;
  ASSERT_EQ(RunTool({"/usr/bin/dpkg-deb", "--extract", deb.string(), root.string()}, world.env.Root() / "x.txt", out), 0)
      << out;

  // The menu entry names the program where the package puts it.
  const std::string entry = test::ReadFile(root / "usr/share/applications/orvana-if.desktop");
  EXPECT_NE(entry.find("\nExec=\"/usr/bin/OrvanaIF\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nTryExec=/usr/bin/OrvanaIF\n"), std::string::npos) << entry;
  // So does the user unit, which starts it again only after a crash or a kill.
  const std::string unit = test::ReadFile(root / "usr/lib/systemd/user/orvana-if.service");
  for (const char* line : {"\nExecStart=\"/usr/bin/OrvanaIF\"\n", "\nRestart=on-failure\n", "\nRestartPreventExitStatus=1\n",
                           "\nWantedBy=graphical-session.target\n"})
    EXPECT_NE(unit.find(line), std::string::npos) << line << " missing in:\n" << unit;

  // The unpacked program, not the build tree's: it finds its template and
  // companion in its own folder.
  ASSERT_EQ(world.Configure(), "");
  Process p;
  ASSERT_TRUE(p.Start({(root / "usr/bin/OrvanaIF").string()}, world.ProgramEnv({{"ORVANA_EXIT_AFTER_REQUESTS", "1"}}),
                      world.OutputFile()));
  ASSERT_EQ(p.Wait(60s), 0) << test::ReadFile(world.OutputFile());
  const auto log = LogMessages(world.LogFile());
  EXPECT_GE(FindLog(log, "DB-File created: " + world.DbFile().string()), 0);
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 4);
  EXPECT_EQ(FilesIn(world.PdfFolder(), ".pdf").size(), 4u);
  EXPECT_EQ(FilesIn(world.LinkFolder(), ".ini").size(), 4u);
  EXPECT_EQ(FilesIn(world.LinkFolder(), ".lnk").size(), 4u);
}

}  // namespace
}  // namespace orvana::e2e
