// `cmake --install` into a fresh prefix gives a program that starts from the
// desktop menu and runs from where it was installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include "e2e_support.h"

namespace orvana::e2e {
namespace {

// Takes the text after "Key=" up to the next line break, or to the end of the entry when the last
// line has none. The leading "\n" in the prefix keeps a longer key from matching: asking for
// "Exec" searches "\nExec=", which "\nTryExec=" does not contain. An absent key gives an empty
// string.
std::string DesktopValue(const std::string& entry, const std::string& key) {
  const std::string prefix = "\n" + key + "=";
  const std::size_t at = entry.find(prefix);
  if (at == std::string::npos) return {};
  const std::size_t start = at + prefix.size();
  return entry.substr(start, entry.find('\n', start) - start);
}

// Tries each ':'-separated PATH entry in turn for an executable of that name. For PATH "/a:/b",
// the first pass checks "/a/prog" and sets start to 3, the second checks "/b/prog" and sets start
// to 6, which ends the loop. An unset PATH is treated as one empty entry.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Installs the build tree with cmake into a fresh prefix, checks what landed there, then runs the
// installed program for one request against a service holding three recordings.
TEST(Install, PutsProgramTemplateDesktopEntryAndIconInPlaceAndTheInstalledProgramRuns) {
  World world(WorldOptions{.recordings = 3, .seed = 4, .interval = 1});
  const fs::path prefix = world.env.Root() / "prefix dir";  // a blank must survive the desktop entry
  Process install;
  // The install's output goes to install.txt so that a failed install prints it below.
  ASSERT_TRUE(install.Start({ORVANA_CMAKE_COMMAND, "--install", ORVANA_BUILD_DIR, "--prefix", prefix.string()}, {},
                            world.env.Root() / "install.txt"));
  ASSERT_EQ(install.Wait(120s), 0) << test::ReadFile(world.env.Root() / "install.txt");

  const fs::path bin = prefix / "bin";
  for (const char* exe : {"OrvanaIF", "OrvanaRK"}) {
    EXPECT_EQ(::access((bin / exe).c_str(), X_OK), 0) << exe;
  }
  // Start-up copies the template from the program's own folder.
  EXPECT_EQ(test::ReadFile(bin / "empty.db"), test::ReadFile(BinDir() / "empty.db"));
  // Guards the comparison above, which would also pass if both reads came back empty.
  EXPECT_FALSE(test::ReadFile(bin / "empty.db").empty());

  const fs::path desktop = prefix / "share/applications/orvana-if.desktop";
  const std::string entry = test::ReadFile(desktop);
  ASSERT_FALSE(entry.empty()) << desktop;
  // rfind at position 0 is a starts-with test: the entry must open with its group header.
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_EQ(DesktopValue(entry, "Type"), "Application");
  EXPECT_EQ(DesktopValue(entry, "Name"), "OrvanaIF");
  // Exec is quoted because the prefix holds a blank; TryExec takes the bare path.
  EXPECT_EQ(DesktopValue(entry, "Exec"), "\"" + (bin / "OrvanaIF").string() + "\"");
  EXPECT_EQ(DesktopValue(entry, "TryExec"), (bin / "OrvanaIF").string());
  EXPECT_EQ(DesktopValue(entry, "Icon"), "orvana-if");
  // Bytes 1 to 3 of every PNG file spell "PNG" in its signature.
  EXPECT_EQ(test::ReadFile(prefix / "share/icons/hicolor/64x64/apps/orvana-if.png").substr(1, 3), "PNG");
  // The external validators run only where they are installed, so the test still passes on
  // machines without them.
  if (OnPath("desktop-file-validate")) {
    Process validate;
    ASSERT_TRUE(validate.Start({"/usr/bin/desktop-file-validate", desktop.string()}, {},
                               world.env.Root() / "validate.txt"));
    EXPECT_EQ(validate.Wait(30s), 0) << test::ReadFile(world.env.Root() / "validate.txt");
  }

  // The systemd user unit names the same program, quoted as systemd reads
  // it; systemd's own check accepts it where it is installed.
  const fs::path unit = prefix / "lib/systemd/user/orvana-if.service";
  EXPECT_NE(test::ReadFile(unit).find("\nExecStart=\"" + (bin / "OrvanaIF").string() + "\"\n"), std::string::npos)
      << test::ReadFile(unit);
  if (OnPath("systemd-analyze")) {
    Process verify;
    // Gives the user-mode check a runtime folder inside the test root.
    ASSERT_TRUE(verify.Start({"/usr/bin/systemd-analyze", "verify", "--man=no", "--user", unit.string()},
                             {{"XDG_RUNTIME_DIR", (world.env.Root() / "run").string()}}, world.env.Root() / "verify.txt"));
    EXPECT_EQ(verify.Wait(60s), 0) << test::ReadFile(world.env.Root() / "verify.txt");
  }

  // The installed program, not the build tree's.
  ASSERT_EQ(world.Configure(), "");
  Process p;
  // Starts the installed binary directly; ORVANA_EXIT_AFTER_REQUESTS=1 makes it end after one
  // request, so Wait can expect exit code 0.
  ASSERT_TRUE(p.Start({(bin / "OrvanaIF").string()}, world.ProgramEnv({{"ORVANA_EXIT_AFTER_REQUESTS", "1"}}),
                      world.OutputFile()));
  ASSERT_EQ(p.Wait(60s), 0) << test::ReadFile(world.OutputFile());
  const auto log = LogMessages(world.LogFile());
  // Creating the database shows that start-up found the template next to the installed binary.
  EXPECT_GE(FindLog(log, "DB-File created: " + world.DbFile().string()), 0);
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 3);
}

}  // namespace
}  // namespace orvana::e2e
