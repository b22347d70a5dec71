#pragma once
// A service client over a temporary home, talking to the stand-in service on
// a loopback port of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/clock.h"
#include "app/ui_port.h"
#include "service/service_client.h"
#include "standin_server.h"
#include "support/loopback_port.h"
#include "support/scoped_env.h"
#include "support/test_env.h"

namespace orvana::test {

class ServiceFixture : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "praxis";
  static constexpr const char* kPassword = "geheim";
  static constexpr const char* kApiKey = "K-7f3a9";

  TestEnv env;
  std::unique_ptr<Platform> os = CreatePlatform();
  // A fixed clock keeps log timestamps and time-dependent requests the same on every run.
  FixedClock clock{DateTime{2020, 11, 18, 7, 5, 9}};
  NullUi ui;
  AppContext app{*os, clock, ui};
  standin::StandinServer server;
  // pdfDir is initialised from env, which is declared above it. Members initialise in declaration
  // order, so moving pdfDir above env would use env before it is constructed.
  std::filesystem::path pdfDir = env.MakeDir("records/Orvana/PDF");

  void SetUp() override {
    ASSERT_TRUE(server.Start()) << server.LastError();
    server.SetCredentials(kUser, kPassword, kApiKey);
    Configure(server);
    app.cfg.dataFolder = env.MakeDir("data").string();
    app.cfg.pdfFolder = pdfDir.string();
  }

  void Configure(const standin::StandinServer& s) {
    app.cfg.timeZone = "Europe/Berlin";
    app.cfg.apiKey = kApiKey;
    app.cfg.userName = kUser;
    app.cfg.password = kPassword;
    app.cfg.tickerUrl = s.TickerUrl();
    app.cfg.weekTickerUrl = s.TickerWeekUrl();
    app.cfg.timespanUrl = s.TimespanUrl();
    app.cfg.pdfDownloadUrl = s.DownloadUrl();
  }

  std::string LogText() const { return ReadFile(std::filesystem::path(app.cfg.dataFolder) / "Log.txt"); }

  // The messages of Log.txt, without their "\r\n<time>: " prefix.
  std::vector<std::string> LogMessages() const {
    return SplitLogEntries(LogText());
  }

  // Files of the PDF folder, by name.
  std::vector<std::string> PdfFolderFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(pdfDir)) names.push_back(e.path().filename().string());
    // The listing is sorted so that ElementsAre checks do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Query() const {
    // This must match ServiceQuery's fixed order and the values Configure sets.
    return std::string("timezone=Europe/Berlin&app=OrvanaIF&api_key=") + kApiKey + "&app_version=1.0.2";
  }
};


}  // namespace orvana::test
