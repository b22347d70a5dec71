// The Windows platform layer against the registry and folders of Wine,
// each registry round trip confirmed by reg.exe.
#include <filesystem>

#include "app/core_api.h"
#include "app/platform/text_win.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;

const std::string kSettingsKey = "Software\\VB and VBA Program Settings\\OrvanaIF\\Settings";

std::string RegQuery(const std::string& key, const std::string& value) {
  return RunProcess(Utf8ToWide("reg query \"" + key + "\" /v \"" + value + "\"")).output;
}

std::string Text(const RegValue& v) {
  const auto* t = std::get_if<std::string>(&v);
  return t ? *t : "<not text>";
}

using PlatformWin = WineFixture;

TEST_F(PlatformWin, TextValuesRoundTripAndRegExeSeesThem) {
  const std::string folder = "C:\\Praxis Dr. M\xC3\xBCller;2024\\Aufbereitung";  // "Müller"
  ASSERT_EQ(os.RegWriteText(RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder", folder), 0);
  EXPECT_EQ(Text(os.RegRead(RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder")), folder);
  const std::string shown = RegQuery("HKLM\\" + std::string(kKeyFileSystem), "RecordsFolder");
  EXPECT_NE(shown.find("RecordsFolder"), std::string::npos) << shown;
  EXPECT_NE(shown.find("REG_SZ"), std::string::npos) << shown;
  EXPECT_NE(shown.find("C:\\Praxis Dr. M"), std::string::npos) << shown;
  EXPECT_NE(shown.find(";2024\\Aufbereitung"), std::string::npos) << shown;

  ASSERT_EQ(os.RegWriteText(RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", "C:\\links"), 0);
  EXPECT_EQ(Text(os.RegRead(RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder")), "C:\\links");
  EXPECT_NE(RegQuery("HKCU\\" + std::string(kKeyHalvetLnk), "LinkFolder").find("C:\\links"), std::string::npos);
}

TEST_F(PlatformWin, TextIsStoredInTheAnsiCodePageWithoutTerminator) {
  ASSERT_EQ(os.RegWriteText(RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", "\xC3\x9C" "bersicht"), 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKeyHalvetLnk, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  char buf[64] = {};
  DWORD type = 0, size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(key, "LinkFolder", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The ANSI code page of the prefix (1252) holds "Ü" as one byte.
  EXPECT_EQ(std::string(buf, 9), Utf8ToAnsi("\xC3\x9C" "bersicht"));
  EXPECT_EQ(Text(os.RegRead(RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder")), "\xC3\x9C" "bersicht");
}

TEST_F(PlatformWin, DwordsEmptyTextMissingValuesAndDeletion) {
  ASSERT_EQ(os.RegWriteDword(RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni", 10), 0);
  EXPECT_EQ(std::get<uint32_t>(os.RegRead(RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni")), 10u);
  const std::string shown = RegQuery("HKCU\\" + std::string(kKeyHalvetLnk), "EnabledIni");
  EXPECT_NE(shown.find("REG_DWORD"), std::string::npos) << shown;
  EXPECT_NE(shown.find("0xa"), std::string::npos) << shown;

  ASSERT_EQ(os.RegWriteText(RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", ""), 0);
  EXPECT_EQ(Text(os.RegRead(RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder")), "");

  EXPECT_TRUE(std::holds_alternative<std::monostate>(os.RegRead(RegRoot::CurrentUser, kKeyHalvetLnk, "Nothing")));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(os.RegRead(RegRoot::LocalMachine, "Software\\No\\Such", "X")));

  EXPECT_EQ(os.RegDeleteValue(RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni"), 0);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(os.RegRead(RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni")));
  EXPECT_NE(os.RegDeleteValue(RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni"), 0);
}

TEST_F(PlatformWin, SettingsStoreLivesInTheVbBranch) {
  EXPECT_EQ(os.GetSetting("OrvanaIF", "Settings", "timezone", "Europe/Berlin"), "Europe/Berlin");
  os.SaveSetting("OrvanaIF", "Settings", "request_timer_time", "30");
  EXPECT_EQ(os.GetSetting("OrvanaIF", "Settings", "request_timer_time", "0"), "30");
  const std::string shown = RegQuery("HKCU\\" + kSettingsKey, "request_timer_time");
  EXPECT_NE(shown.find("REG_SZ"), std::string::npos) << shown;
  EXPECT_NE(shown.find("30"), std::string::npos) << shown;
}

TEST_F(PlatformWin, FoldersVersionTimeZoneAndAutostartEntry) {
  const std::string common = os.SpecialFolderPath(35, false);
  EXPECT_FALSE(common.empty());
  EXPECT_EQ(os.ProgramFolder(), Utf8Of(ProgramDir()));
  EXPECT_TRUE(fs::exists(ProgramDir() / "empty.db"));
  const OsVersion v = os.GetOsVersion();
  EXPECT_TRUE(v.ok);
  EXPECT_GE(v.major, 6u);
  EXPECT_TRUE(IsWin7OrAbove(app));
  EXPECT_TRUE(os.GetTimeZone().ok);

  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::LocalMachine), "");
  os.RegWriteText(RegRoot::CurrentUser, kKeyRun, "OrvanaIF", "C:\\Orvana\\OrvanaIF.exe");
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::CurrentUser), "C:\\Orvana\\OrvanaIF.exe");
}

// The companion as ShellExecute starts it: the parameter unquoted behind
// the program name, blanks and ";" included.
class CompanionWin : public WineFixture {
 protected:
  ProcessResult Companion(const std::string& parameter) {
    const fs::path exe = ProgramDir() / "OrvanaRK.exe";
    return RunProcess(L"\"" + exe.wstring() + L"\" " + Utf8ToWide(parameter));
  }
};

TEST_F(CompanionWin, WritesRecordsFolderAndRunValue) {
  const std::string folder = "C:\\Kuvo Daten\\Records;2";
  ProcessResult r = Companion("recordsfolder;Software\\Norvadex\\Kuvo\\FileSystem;RecordsFolder;" + folder);
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_EQ(Text(os.RegRead(RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder")), folder);

  const std::string exe = "C:\\Program Files\\OrvanaIF\\OrvanaIF.exe";
  r = Companion("autostart;1;OrvanaIF;" + exe);
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::LocalMachine), "\"" + exe + "\"");
  EXPECT_NE(RegQuery("HKLM\\" + std::string(kKeyRun), "OrvanaIF").find("\"" + exe + "\""), std::string::npos);

  r = Companion("autostart;0;OrvanaIF;" + exe);
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::LocalMachine), "");
}

TEST_F(CompanionWin, RefusesAnythingElseAndWritesNothing) {
  for (const std::string& bad : {
           std::string("recordsfolder;Software\\Microsoft\\Windows\\CurrentVersion\\Run;OrvanaIF;C:\\x\\evil.exe"),
           std::string("recordsfolder;Software\\Norvadex\\Kuvo\\FileSystem;RecordsFolder;relative\\path"),
           std::string("autostart;1;OrvanaIF;C:\\Windows\\System32\\cmd.exe"),
           std::string("autostart;1;Other;C:\\Orvana\\OrvanaIF.exe"),
           std::string("deletevalue;Software\\Norvadex\\Kuvo\\FileSystem;RecordsFolder;C:\\x"),
       }) {
    const ProcessResult r = Companion(bad);
    EXPECT_EQ(r.exitCode, 2u) << bad << "\n" << r.output;
    EXPECT_NE(r.output.find("refused"), std::string::npos) << r.output;
  }
  EXPECT_TRUE(std::holds_alternative<std::monostate>(os.RegRead(RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder")));
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::LocalMachine), "");
  EXPECT_EQ(os.ReadAutostartEntry(RegRoot::CurrentUser), "");
}

TEST_F(CompanionWin, StartCompanionRunsItThroughTheShell) {
  ASSERT_TRUE(os.StartCompanion("recordsfolder;Software\\Norvadex\\Kuvo\\FileSystem;RecordsFolder;C:\\Via Shell"));
  // The program does not wait for the companion; the test does.
  std::string value;
  for (int i = 0; i < 100 && value != "C:\\Via Shell"; ++i) {
    Sleep(100);
    value = Text(os.RegRead(RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder"));
  }
  EXPECT_EQ(value, "C:\\Via Shell");
}

}  // namespace
}  // namespace orvana::wintest
