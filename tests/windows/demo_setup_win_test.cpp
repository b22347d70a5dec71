// orvana-demo-setup.exe on Windows: arguments and environment values outside
// the ANSI code page reach the registry and the settings unchanged.
#include <filesystem>

#include "app/core_api.h"
#include "app/platform/text_win.h"
#include "child_process_win.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;

fs::path ProgramBeside(const wchar_t* name) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path() / name;
}

// An environment value for the child, taken back when the case ends.
class EnvValue {
 public:
  EnvValue(const wchar_t* name, const std::wstring& value) : name_(name) { SetEnvironmentVariableW(name, value.c_str()); }
  ~EnvValue() { SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

using DemoSetupWin = WineFixture;

TEST_F(DemoSetupWin, UmlautsInArgumentsAndEnvironmentSurvive) {
  const fs::path exe = ProgramBeside(L"orvana-demo-setup.exe");
  ASSERT_TRUE(fs::exists(exe)) << Utf8Of(exe);
  // "Prüfung", "Jürgen", "Grüße €": the euro sign is in no Latin-1 page,
  // the rest not in every ANSI code page.
  const std::wstring records = L"C:\\t\\Pr\u00FCfung \u00C4rzte", links = L"C:\\t\\Verkn\u00FCpfungen \u20AC";
  EnvValue user(L"ORVANA_DEMO_USER", L"J\u00FCrgen");
  EnvValue password(L"ORVANA_DEMO_PASSWORD", L"Gr\u00FC\u00DFe \u20AC");
  Child setup;
  ASSERT_TRUE(setup.Start(L"\"" + exe.wstring() + L"\" --records-folder \"" + records + L"\" --link-folder \"" + links +
                              L"\" --base-url http://127.0.0.1:9",
                          true));
  ASSERT_EQ(WaitForSingleObject(setup.pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(setup.pi.hProcess, &code);
  ASSERT_EQ(code, 0u);

  EXPECT_EQ(RegReadText(app, RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder"), to_utf8(records));
  EXPECT_EQ(RegReadText(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder"), to_utf8(links));
  EXPECT_EQ(DecodeSetting(app, GetSetting(app, "param1", "")), "J\xC3\xBCrgen");
  EXPECT_EQ(DecodeSetting(app, GetSetting(app, "param2", "")), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
}

}  // namespace
}  // namespace orvana::wintest
