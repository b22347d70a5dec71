// orvana-demo-setup writes what OrvanaIF reads back: the registry values, the
// address settings and the login in the program's own scrambled form.
#include <gtest/gtest.h>

#include "app/clock.h"
#include "app/core_api.h"
#include "e2e_support.h"

namespace orvana::e2e {
namespace {

// Runs orvana-demo-setup from BinDir with the given arguments and extra environment. Its output is
// appended to setup.txt below the test root. The result is the exit status, -1 when it has not
// ended within 30 s, or -2 when it could not be started.
int RunSetup(const test::TestEnv& env, const std::vector<std::string>& args, const Env& extra = {}) {
  std::vector<std::string> argv = {(BinDir() / "orvana-demo-setup").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  Process p;
  if (!p.Start(argv, extra, env.Root() / "setup.txt")) return -2;
  return p.Wait(30s);
}

// Exit 0 is required, and the captured setup output is printed when it is not. Then every value is
// read back. With --lnk 0 and no --ini given, the shortcut switch reads 0 while the INI switch
// reads 1.
TEST(DemoSetup, WritesEverythingTheProgramReadsAndTheLoginReadsBack) {
  test::TestEnv env;
  ASSERT_EQ(RunSetup(env,
                     {"--records-folder", "/srv/records", "--link-folder", "/srv/links", "--base-url",
                      "https://127.0.0.1:8443", "--api-key", "k-1", "--interval", "10", "--lnk", "0"},
                     {{"ORVANA_DEMO_USER", "praxis"}, {"ORVANA_DEMO_PASSWORD", "g\xC3\xA9heim \"1\""}}),
            0)
      << test::ReadFile(env.Root() / "setup.txt");

  // Values are read back through an AppContext built on the real platform and clock, so
  // RegReadText, GetSetting and DecodeSetting see the same stores the program reads.
  std::unique_ptr<Platform> os = CreatePlatform();
  SystemClock clock;
  NullUi ui;
  AppContext app(*os, clock, ui);
  EXPECT_EQ(RegReadText(app, RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder"), "/srv/records");
  EXPECT_EQ(RegReadText(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder"), "/srv/links");
  EXPECT_EQ(std::get<uint32_t>(RegReadValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni")), 1u);
  EXPECT_EQ(std::get<uint32_t>(RegReadValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled")), 0u);
  EXPECT_EQ(GetSetting(app, "request_timer_time", ""), "10");
  EXPECT_EQ(GetSetting(app, "apikey", ""), "k-1");
  EXPECT_EQ(GetSetting(app, "request_data_url0", ""), "https://127.0.0.1:8443/webservice/api/v1/recordings/ticker");
  EXPECT_EQ(GetSetting(app, "request_data_url1", ""),
            "https://127.0.0.1:8443/webservice/api/v1/recordings/ticker/week");
  EXPECT_EQ(GetSetting(app, "request_data_url2", ""), "https://127.0.0.1:8443/webservice/api/v1/recordings/timespan");
  EXPECT_EQ(GetSetting(app, "request_download_url", ""), "https://127.0.0.1:8443/webservice/download/pdf");
  // Stored scrambled, read back plain.
  EXPECT_NE(GetSetting(app, "param2", ""), "g\xC3\xA9heim \"1\"");
  // The user and password reach the setup only through ORVANA_DEMO_USER and ORVANA_DEMO_PASSWORD,
  // not through arguments. The password, with its blank and quotes, must survive the round trip
  // byte for byte.
  EXPECT_EQ(DecodeSetting(app, GetSetting(app, "param1", "")), "praxis");
  EXPECT_EQ(DecodeSetting(app, GetSetting(app, "param2", "")), "g\xC3\xA9heim \"1\"");
}

TEST(DemoSetup, RefusesIncompleteOrBadArgumentsAndWritesNothing) {
  test::TestEnv env;
  // There are seven cases: no arguments, no --base-url, a non-numeric interval, an out-of-range
  // interval (40000), --ini 2, an unknown option, and an option left without its value.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--records-folder", "/r", "--link-folder", "/l"},
      {"--records-folder", "/r", "--link-folder", "/l", "--base-url", "http://x", "--interval", "abc"},
      {"--records-folder", "/r", "--link-folder", "/l", "--base-url", "http://x", "--interval", "40000"},
      {"--records-folder", "/r", "--link-folder", "/l", "--base-url", "http://x", "--ini", "2"},
      {"--records-folder", "/r", "--link-folder", "/l", "--base-url", "http://x", "--unknown", "1"},
      {"--records-folder"},
  };
  for (const auto& args : bad) {
    // Every case must exit with 2. A failure message names the case by its last argument.
    EXPECT_EQ(RunSetup(env, args), 2) << (args.empty() ? "(none)" : args.back());
  }
  // All seven runs share one TestEnv, so an empty registry folder after the loop shows that no
  // refused run wrote a .reg file.
  EXPECT_TRUE(FilesIn(env.RegistryDir(), ".reg").empty());
}

}  // namespace
}  // namespace orvana::e2e
