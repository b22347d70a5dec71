/*
 * Tests how registry values are kept in regedit-style text files, with one file per root branch in
 * the test environment's registry folder. Each TEST_F gets a fresh TestEnv and a PosixPlatform
 * whose program folder is made inside it. The tests then call RegWriteText, RegWriteDword, RegRead
 * and RegDeleteValue, and check the file text, the file modes or the values read back. Several
 * tests write the hive file by hand first, to check that reads tolerate hand edits and that later
 * rewrites keep what was read. The RegHive test calls the parser and formatter directly, with no
 * file involved.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/platform/posix_platform.h"
#include "app/platform/reg_hive.h"
#include "support/test_env.h"

namespace orvana {
namespace {
namespace fs = std::filesystem;

// The C++ literal doubles each backslash, so the key path has single backslashes between its
// parts, as the registry API expects.
constexpr const char* kKey = "Software\\Norvadex\\Kuvo\\HalvetLnk";

class RegistryFile : public ::testing::Test {
 protected:
  // env must be declared before os: members are built in declaration order, and os needs
  // env.MakeDir while it is being constructed.
  test::TestEnv env;
  PosixPlatform os{env.MakeDir("program").string()};
  // File where the CurrentUser branch is expected to be stored; Hklm below is the LocalMachine
  // counterpart.
  fs::path Hkcu() const { return env.RegistryDir() / "HKEY_CURRENT_USER.reg"; }
  fs::path Hklm() const { return env.RegistryDir() / "HKEY_LOCAL_MACHINE.reg"; }
};

// Only the permission bits are returned. The stat result is not checked, so a missing file leaves
// st zeroed and gives mode 0, which fails the 0600 checks instead of crashing.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(RegistryFile, WritesRegeditExportSyntax) {
  // In the expected file, each backslash in the value is doubled and each quote gets a backslash
  // before it.
  ASSERT_EQ(os.RegWriteText(RegRoot::CurrentUser, kKey, "LinkFolder", "C:\\Links \"neu\""), 0);
  // The number is written as eight lowercase hex digits, so 10 becomes dword:0000000a.
  ASSERT_EQ(os.RegWriteDword(RegRoot::CurrentUser, kKey, "EnabledIni", 10), 0);
  // Expected layout: a header line, a blank line, one section per key, then the values in the
  // order they were written, each ending in a single \n.
  EXPECT_EQ(test::ReadFile(Hkcu()),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Norvadex\\Kuvo\\HalvetLnk]\n"
            "\"LinkFolder\"=\"C:\\\\Links \\\"neu\\\"\"\n"
            "\"EnabledIni\"=dword:0000000a\n");
}

TEST_F(RegistryFile, RoundTripsTextAndNumbers) {
  // The cases cover empty text, a trailing backslash, embedded quotes, non-ASCII UTF-8, embedded
  // newlines and carriage returns, and the characters the file format itself uses.
  const std::string texts[] = {"", "plain", "back\\slash\\", "quote\"in\"side", "Ärzte € ü",
                               "two\nlines\r\n", "=;[]@"};
  for (const std::string& t : texts) {
    // Every round overwrites the same name "v", so each read checks that only the latest value is
    // returned.
    ASSERT_EQ(os.RegWriteText(RegRoot::CurrentUser, kKey, "v", t), 0);
    EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKey, "v"), RegValue(t)) << t;
  }
  // Boundary numbers: zero, the all-ones maximum, and the high bit alone, which must come back
  // unsigned.
  for (uint32_t n : {0u, 1u, 2u, 0xFFFFFFFFu, 0x80000000u}) {
    ASSERT_EQ(os.RegWriteDword(RegRoot::LocalMachine, kKey, "n", n), 0);
    EXPECT_EQ(os.RegRead(RegRoot::LocalMachine, kKey, "n"), RegValue(n));
  }
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKey, "n"), RegValue());  // the branches are separate
  // The LocalMachine writes went to a file of their own.
  EXPECT_TRUE(fs::exists(Hklm()));
}

TEST_F(RegistryFile, KeyAndValueNamesIgnoreCase) {
  // The second write below differs from this one only in letter case, so it must replace this
  // value instead of adding a new one.
  os.RegWriteText(RegRoot::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "OrvanaIF", "x");
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, "software\\microsoft\\windows\\currentversion\\run", "orvanaif"),
            RegValue(std::string("x")));
  os.RegWriteText(RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "ORVANAIF", "y");
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "OrvanaIF"),
            RegValue(std::string("y")));
  const std::string text = test::ReadFile(Hkcu());
  // find and rfind return the same position only if the header occurs once, so the key was not
  // split into two sections by case.
  EXPECT_EQ(text.find("[HKEY_CURRENT_USER"), text.rfind("[HKEY_CURRENT_USER"));  // one section
}

TEST_F(RegistryFile, MissingFileOrValueReadsAsNothing) {
  // No file exists yet, and the read gives an empty RegValue instead of an error.
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKey, "LinkFolder"), RegValue());
  os.RegWriteText(RegRoot::CurrentUser, kKey, "other", "x");
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKey, "LinkFolder"), RegValue());
  // A key that is absent from an existing file also reads as nothing.
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, "Software\\Nope", "other"), RegValue());
}

TEST_F(RegistryFile, MalformedLinesAreSkippedAndOtherTypesKept) {
  // The hand-written file has a UTF-8 byte order mark, CRLF line endings, one faulty line of each
  // kind, a hex value continued onto a second line, a section for another root, and an
  // unterminated section header.
  test::WriteFile(Hkcu(),
                  "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                  "\r\n"
                  "[HKEY_CURRENT_USER\\Software\\Norvadex\\Kuvo\\HalvetLnk]\r\n"
                  "\"good\"=\"yes\"\r\n"
                  "\"unterminated=\"x\"\r\n"
                  "\"bad\"=dword:xyz\r\n"
                  "\"toolong\"=dword:123456789\r\n"
                  "\"tail\"=\"text\" junk\r\n"
                  "garbage line\r\n"
                  "\"bin\"=hex:01,02,\\\r\n"
                  "  03,04\r\n"
                  "\"Enabled\"=DWORD:00000001\r\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\r\n"
                  "\"foreign\"=\"no\"\r\n"
                  "[broken\r\n"
                  "\"orphan\"=\"no\"\r\n");
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKey, "good"), RegValue(std::string("yes")));
  // The type word is matched regardless of case, so DWORD is read like dword.
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKey, "Enabled"), RegValue(uint32_t{1}));
  // Each name here reads as nothing: an unterminated name, non-hex digits, nine hex digits, text
  // after the closing quote, and hex data. The hex value bin is still kept for rewriting, as
  // checked below.
  for (const char* name : {"unterminated", "bad", "toolong", "tail", "bin"})
    EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKey, name), RegValue()) << name;
  // A section for a different root inside the CurrentUser file is not read as a CurrentUser key.
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, "Software\\Elsewhere", "foreign"), RegValue());
  // A rewrite keeps what it could read, including data of other types.
  ASSERT_EQ(os.RegWriteText(RegRoot::CurrentUser, kKey, "new", "1"), 0);
  const std::string text = test::ReadFile(Hkcu());
  // The rewrite joins the continued hex lines into one and uses \n line endings.
  EXPECT_NE(text.find("\"bin\"=hex:01,02,03,04\n"), std::string::npos) << text;
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKey, "good"), RegValue(std::string("yes")));
}

TEST_F(RegistryFile, UserBranchIsOwnerOnly) {
  // The registry folder is pointed at a folder that does not exist yet, so the write must create
  // both the folder and the file.
  const fs::path folder = env.Root() / "fresh-registry";
  ::setenv("ORVANA_REGISTRY_DIR", folder.c_str(), 1);  // TestEnv restores it
  ::umask(022);
  ASSERT_EQ(os.RegWriteText(RegRoot::CurrentUser, kKey, "param1", "x"), 0);
  EXPECT_EQ(ModeOf(folder / "HKEY_CURRENT_USER.reg"), 0600u);
  EXPECT_EQ(ModeOf(folder), 0700u);
  // An existing file with looser rights is replaced by an owner-only one.
  ::chmod((folder / "HKEY_CURRENT_USER.reg").c_str(), 0644);
  // The rewrite must bring a file that was widened to 0644 back to 0600.
  os.RegWriteText(RegRoot::CurrentUser, kKey, "param2", "y");
  EXPECT_EQ(ModeOf(folder / "HKEY_CURRENT_USER.reg"), 0600u);
  // The write goes through a temporary file named after the process id, and that file must not be
  // left behind.
  EXPECT_FALSE(fs::exists(folder / ("HKEY_CURRENT_USER.reg.tmp" + std::to_string(::getpid()))));
}

TEST_F(RegistryFile, DeleteValue) {
  os.RegWriteText(RegRoot::CurrentUser, kKey, "x", "1");
  // Deletion matches the value name regardless of case and returns 0.
  EXPECT_EQ(os.RegDeleteValue(RegRoot::CurrentUser, kKey, "X"), 0);
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKey, "x"), RegValue());
  // Deleting a value that is already gone returns non-zero.
  EXPECT_NE(os.RegDeleteValue(RegRoot::CurrentUser, kKey, "x"), 0);
}

TEST_F(RegistryFile, ConcurrentWritersLoseNothing) {
  // Four processes each write 25 distinct values to the same key and file. A lost
  // read-modify-write would show up below as a missing value.
  constexpr int kProcesses = 4, kValues = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The child builds a fresh platform object, so it shares no parsed state with the parent's
      // os.
      PosixPlatform child;
      // The count of failed writes becomes the child's exit status. _exit skips the test
      // framework's teardown in the child.
      int failures = 0;
      for (int i = 0; i < kValues; ++i)
        failures += child.RegWriteDword(RegRoot::CurrentUser, kKey, "p" + std::to_string(p) + "_" + std::to_string(i),
                                        static_cast<uint32_t>(i)) != 0;
      ::_exit(failures);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that crashed, or that had any failed write, fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The parent must read back all 100 values, each written by a different process.
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kValues; ++i)
      EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKey, "p" + std::to_string(p) + "_" + std::to_string(i)),
                RegValue(static_cast<uint32_t>(i)));
}

TEST_F(RegistryFile, UnwritableFolderGivesAnErrorCode) {
  // A regular file sits where a folder is needed, so the "sub" folder below it can never be
  // created.
  test::WriteFile(env.Root() / "not-a-folder", "x");
  ::setenv("ORVANA_REGISTRY_DIR", (env.Root() / "not-a-folder" / "sub").c_str(), 1);
  // The write must report failure with a non-zero code, and the read after it gives nothing.
  EXPECT_NE(os.RegWriteText(RegRoot::CurrentUser, kKey, "x", "1"), 0);
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKey, "x"), RegValue());
}

TEST(RegHive, DefaultValueAndFormatRoundTrip) {
  RegHive h;
  // An empty value name is the key's default value, which is formatted as @=.
  h.SetText("A\\B", "", "default");
  h.SetDword("A\\B", "n", 255);
  const std::string text = h.Format("HKEY_LOCAL_MACHINE");
  EXPECT_NE(text.find("@=\"default\""), std::string::npos);
  RegHive back = RegHive::Parse(text, "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(back.Read("a\\b", ""), RegValue(std::string("default")));
  // Key lookup ignores leading and trailing backslashes and letter case, as does the value name.
  EXPECT_EQ(back.Read("\\A\\B\\", "N"), RegValue(uint32_t{255}));
  // Formatting the parsed hive must reproduce the text exactly.
  EXPECT_EQ(back.Format("HKEY_LOCAL_MACHINE"), text);
  // The section headers name HKEY_LOCAL_MACHINE, so parsing the text as another root finds no
  // keys.
  EXPECT_TRUE(RegHive::Parse(text, "HKEY_CURRENT_USER").Keys().empty());
}

// Hand-edited files write Windows paths with single backslashes. Each value
// reads as it stands and comes back the same through any number of rewrites,
// without swallowing the value after it.
TEST_F(RegistryFile, ValuesEndingInABackslashSurviveRewrites) {
  // The registry folder must exist before the hand-written file can be put there.
  fs::create_directories(Hkcu().parent_path());
  // LinkFolder has single backslashes and ends in one just before the closing quote. Escaped uses
  // doubled backslashes. Mixed has escaped quotes and ends in a single backslash.
  test::WriteFile(Hkcu(),
                  "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvadex\\Kuvo\\HalvetLnk]\r\n"
                  "\"LinkFolder\"=\"C:\\Links\\\"\r\n"
                  "\"Escaped\"=\"D:\\\\Daten\\\\\"\r\n"
                  "\"Mixed\"=\"say \\\"hi\\\" at E:\\x\\\"\r\n"
                  "\"EnabledIni\"=dword:00000001\r\n");
  const std::pair<const char*, std::string> expected[] = {
      {"LinkFolder", "C:\\Links\\"}, {"Escaped", "D:\\Daten\\"}, {"Mixed", "say \"hi\" at E:\\x\\"}};
  // Each round writes Enabled, so the file is rewritten in the program's own format, and the next
  // round reads that version.
  for (int rewrite = 0; rewrite < 3; ++rewrite) {
    for (const auto& [name, value] : expected) {
      EXPECT_EQ(std::get<std::string>(os.RegRead(RegRoot::CurrentUser, kKey, name)), value) << name << rewrite;
    }
    EXPECT_EQ(std::get<uint32_t>(os.RegRead(RegRoot::CurrentUser, kKey, "EnabledIni")), 1u) << rewrite;
    ASSERT_EQ(os.RegWriteDword(RegRoot::CurrentUser, kKey, "Enabled", static_cast<uint32_t>(rewrite)), 0);
  }
}

// Hex data goes on over the next line when its line ends in "\\". A hand edit
// may leave that backslash (or two) on the last line of the data: the value
// line after it is still a value of its own, in the file as read and in every
// rewrite, and a value the program adds after it is read back.
TEST_F(RegistryFile, AHexLineEndingInABackslashSwallowsNoValue) {
  fs::create_directories(Hkcu().parent_path());
  // Blob ends in two backslashes and is not continued. Wrapped is continued onto the next line.
  // Last ends in a continuation backslash followed by a blank line and a new section.
  test::WriteFile(Hkcu(),
                  "Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_CURRENT_USER\\Software\\Norvadex\\Kuvo\\HalvetLnk]\r\n"
                  "\"Blob\"=hex:01,02\\\\\r\n"
                  "\"LinkFolder\"=\"C:\\\\Links\"\r\n"
                  "\"Wrapped\"=hex(2):41,00,\\\r\n"
                  "  42,00,00,00\r\n"
                  "\"EnabledIni\"=dword:00000001\r\n"
                  "\"Last\"=hex:0a,\\\r\n"
                  "\r\n"
                  "[HKEY_CURRENT_USER\\Software\\Norvadex\\Kuvo\\Other]\r\n"
                  "\"Next\"=\"key\"\r\n");
  // The checks cover the values that come right after each hex line, plus the value in the
  // following key.
  const auto expectAll = [&](int rewrite) {
    EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKey, "LinkFolder"), RegValue(std::string("C:\\Links"))) << rewrite;
    EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKey, "EnabledIni"), RegValue(uint32_t{1})) << rewrite;
    EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, "Software\\Norvadex\\Kuvo\\Other", "Next"),
              RegValue(std::string("key")))
        << rewrite;
  };
  expectAll(0);
  std::string written;
  for (int rewrite = 1; rewrite <= 3; ++rewrite) {
    ASSERT_EQ(os.RegWriteDword(RegRoot::CurrentUser, kKey, "Enabled", 1), 0);
    ASSERT_EQ(os.RegWriteText(RegRoot::CurrentUser, kKey, "LinkFolder", "C:\\Links"), 0);
    expectAll(rewrite);
    EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, kKey, "Enabled"), RegValue(uint32_t{1})) << rewrite;
    // The same values give the same file: a rewrite changes nothing the next read sees.
    if (rewrite > 1) EXPECT_EQ(test::ReadFile(Hkcu()), written);
    written = test::ReadFile(Hkcu());
  }
  // The hex values themselves are kept, the wrapped one on one line.
  EXPECT_NE(written.find("\"Blob\"=hex:01,02\\\\\n\"LinkFolder\""), std::string::npos) << written;
  EXPECT_NE(written.find("\"Wrapped\"=hex(2):41,00,42,00,00,00\n"), std::string::npos) << written;
  // Last keeps its dangling backslash, and the program's added Enabled value follows it as a value
  // of its own.
  EXPECT_NE(written.find("\"Last\"=hex:0a,\\\n\"Enabled\"=dword:00000001\n"), std::string::npos) << written;
}

// Reads come from the parsed file until the file changes, by any writer.
TEST_F(RegistryFile, AChangeOfTheFileIsSeenByTheNextRead) {
  ASSERT_EQ(os.RegWriteText(RegRoot::CurrentUser, kKey, "LinkFolder", "/a"), 0);
  EXPECT_EQ(std::get<std::string>(os.RegRead(RegRoot::CurrentUser, kKey, "LinkFolder")), "/a");
  // Same size, written in place by another program.
  std::string text = test::ReadFile(Hkcu());
  // The replacement has the same length, so the file size does not change between reads.
  text.replace(text.find("\"/a\""), 4, "\"/b\"");
  test::WriteFile(Hkcu(), text);
  // The read must see the edit even though the size is unchanged.
  EXPECT_EQ(std::get<std::string>(os.RegRead(RegRoot::CurrentUser, kKey, "LinkFolder")), "/b");
  fs::remove(Hkcu());
  // Once the file is removed, the read gives the empty alternative instead of a cached value.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(os.RegRead(RegRoot::CurrentUser, kKey, "LinkFolder")));
}

}  // namespace
}  // namespace orvana
