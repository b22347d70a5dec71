/*
 * Tests the app's registry helpers and settings store on top of the platform from AppFixture, the
 * Windows version gate, and ToWholeNumber's text-to-integer rule. RegReadText and RegReadNumber
 * turn a missing value into empty text or zero. GetSetting returns its default without writing
 * anything, and SaveSetting stores the value under the settings key in the CurrentUser branch.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app_fixture.h"
#include "app/core_api.h"
#include "app/whole_number.h"

namespace orvana {
namespace {

class CoreRegistry : public test::AppFixture {};

TEST_F(CoreRegistry, TextNumbersAndNothing) {
  EXPECT_EQ(RegReadValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder"), RegValue());
  EXPECT_EQ(RegReadText(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder"), "");
  EXPECT_EQ(RegReadNumber(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni"), 0);
  EXPECT_EQ(RegWriteValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", "/srv/links"), 0);
  EXPECT_EQ(RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni", 2), 0);
  EXPECT_EQ(RegReadText(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder"), "/srv/links");
  EXPECT_EQ(RegReadNumber(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni"), 2);
  EXPECT_EQ(RegReadValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni"), RegValue(uint32_t{2}));
  // A number read from a text value "1" converts to 1.
  RegWriteValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", "1");
  EXPECT_EQ(RegReadNumber(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled"), 1);
  RegWriteValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", "");
  // Empty text reads as the number 0, while the stored value itself stays a string.
  EXPECT_EQ(RegReadNumber(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled"), 0);
  EXPECT_EQ(RegReadValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled"), RegValue(std::string()));
}

TEST_F(CoreRegistry, SettingsStoreReadsDefaultsAndNeverWritesThem) {
  EXPECT_EQ(GetSetting(app, "apikey", "3158204769130472"), "3158204769130472");
  // Reading a default must not create the CurrentUser file.
  EXPECT_FALSE(std::filesystem::exists(env.RegistryDir() / "HKEY_CURRENT_USER.reg"));
  SaveSetting(app, "request_timer_time", "300");
  EXPECT_EQ(GetSetting(app, "request_timer_time", "0"), "300");
  EXPECT_EQ(os.RegRead(RegRoot::CurrentUser, "Software\\VB and VBA Program Settings\\OrvanaIF\\Settings",
                       "request_timer_time"),
            RegValue(std::string("300")));
  EXPECT_EQ(GetSpecialFolderPath(app, 35, false), env.DataHome().string());
}

TEST_F(CoreRegistry, WindowsVersionRule) {
  struct Case {
    OsVersion v;
    bool ok;
  } cases[] = {{{false, 10, 0}, false}, {{true, 5, 1}, false}, {{true, 1, 0}, false}, {{true, 6, 0}, false},
               {{true, 6, 1}, true},    {{true, 6, 3}, true},   {{true, 10, 0}, true}, {{true, 7, 0}, true}};
  for (const Case& k : cases) {
    os.version = k.v;
    EXPECT_EQ(IsWin7OrAbove(app), k.ok) << k.v.major << "." << k.v.minor;
  }
  // When no version is set, the check passes.
  os.version.reset();
  EXPECT_TRUE(IsWin7OrAbove(app));  // every Linux passes
}

TEST(WholeNumber, ConvertsLikeTheClassicRuntime) {
  constexpr long long kMin = std::numeric_limits<int16_t>::min(), kMax = std::numeric_limits<int16_t>::max();
  struct Case {
    const char* text;
    std::optional<long long> value;
  } cases[] = {{"0", 0},       {"300", 300},     {" 42 ", 42},           {"-7", -7},     {"+7", 7},
               {"2.5", 2},     {"3.5", 4},       {"2.51", 3},            {"-2.5", -2},   {"0.4999", 0},
               {"32767", kMax}, {"-32768", kMin}, {"32768", std::nullopt}, {"abc", std::nullopt},
               {"", std::nullopt}, {"1 2", std::nullopt}, {".", std::nullopt}, {"99999999999999999999", std::nullopt}};
  for (const Case& k : cases) EXPECT_EQ(ToWholeNumber(k.text, kMin, kMax), k.value) << k.text;
}

}  // namespace
}  // namespace orvana
